/*
 * Carries texts as blobs that state their own length, and numbers as fixed-size fields, so a
 * reader knows how much to take without looking for a line end. Both listing answers go through
 * answerWithText, which sends header and blob as one unit. On the asking side the answer's result
 * decides first whether a blob follows at all; the text read from it then goes to the window.
 */
#include "filetransfer/engine/TcpObjectVer2.h"

#include "common/core/Log.h"
#include "filetransfer/engine/ListingTexts.h"
#include "filetransfer/engine/PeerPaths.h"
#include "filetransfer/engine/WindowMessages.h"

namespace rurovaz::tobrel {

void TcpObjectVer2::writeText(Connection& connection, std::string_view text) { connection.write(v2::textBlob(text)); }

// Takes the prefix and then exactly the stated number of bytes, which leaves the stream at the
// next item. The length is little-endian in bytes 0 to 3 and the kind is byte 8: a prefix starting
// 05 00 00 00 is followed by 5 bytes. A refused length throws with the blob still unread.
std::string TcpObjectVer2::readData(Connection& connection, uint8_t& kind) {
    std::array<uint8_t, v2::kPrefixSize> prefix{};
    connection.readExact(prefix.data(), prefix.size());
    // Readers take the low 32 bits of the length.
    const uint32_t length = static_cast<uint32_t>(getLe(prefix.data(), 4));
    kind = prefix[8];
    if (length > kMaxBlobBytes) {
        throw ProtocolError("blob of " + std::to_string(length) + " bytes refused");
    }
    return connection.readBytes(length);
}

std::string TcpObjectVer2::readText(Connection& connection) {
    uint8_t kind = 0;
    const std::string blob = readData(connection, kind);
    std::string text = v2::blobText(blob, kind, settings_.codePage);
    Log::write("Decompress : %s", text.c_str());
    return text;
}

void TcpObjectVer2::writeNumber(Connection& connection, int64_t value) { connection.write(v2::number(value)); }

int64_t TcpObjectVer2::readNumber(Connection& connection) {
    std::array<uint8_t, v2::kPrefixSize> bytes{};
    // A number is as long as a blob's prefix, but no data follows it.
    connection.readExact(bytes.data(), bytes.size());
    return v2::readNumber(bytes);
}

void TcpObjectVer2::answerWithText(Connection& connection, PacketHeader& answer, std::string_view text) {
    const std::string blob = v2::textBlob(text);
    // The header counts the blob without its prefix: 29 bytes in all give 20. The blob is built
    // before the lock is taken, so other writers do not wait for the compression.
    answer.dataSize = static_cast<int32_t>(blob.size() - v2::kPrefixSize);
    auto lock = connection.lockWrites();
    sendHeader(connection, answer);
    connection.write(blob);
}

void TcpObjectVer2::serveGetCurrent(Connection& connection, PacketHeader& answer, const std::string& path) {
    const auto listing = folderListing(localPath(path));
    if (!listing) {
        answer.result = 1;
        sendHeader(connection, answer);
        return;
    }
    // An empty listing is sent as the text "0" with the result left as it was, so the peer can
    // tell it from the failure answered above.
    const std::string text = listing->empty() ? "0" : *listing;
    Log::write("COMMAND_GETCUR : %s", text.c_str());
    answerWithText(connection, answer, text);
    owner_.send(WindowMessage{WM_LIST_SERVED, 0, 0, nullptr});
}

void TcpObjectVer2::serveGetDrives(Connection& connection, PacketHeader& answer) {
    const std::string text = driveListText();
    Log::write("GET_DRIVES: %s", text.c_str());
    answerWithText(connection, answer, text);
    owner_.send(WindowMessage{WM_DRIVES_SERVED, 0, 0, nullptr});
}

void TcpObjectVer2::takeGetCurrent(Connection& connection, const PacketHeader& packet) {
    // A failure answer is a header alone; reading a text here would swallow the start of the next
    // packet.
    if (packet.result != 0) {
        owner_.send(WindowMessage{WM_REMOTE_LIST, 0, 1, nullptr});
        return;
    }
    Log::write("GET CUR : ");
    // The length is taken from the blob's prefix; packet.dataSize plays no part.
    const std::string text = readText(connection);
    Log::write("GET CUR : %s", text.c_str());
    owner_.send(textMessage(WM_REMOTE_LIST, 0, text));
}

void TcpObjectVer2::takeGetDrives(Connection& connection, const PacketHeader& packet) {
    if (packet.result != 0) {
        owner_.send(WindowMessage{WM_REMOTE_DRIVES, 0, 1, nullptr});
        return;
    }
    Log::write("GET_DRIVES : ");
    const std::string text = readText(connection);
    Log::write("GET_DRIVES : %s", text.c_str());
    owner_.send(textMessage(WM_REMOTE_DRIVES, 0, text));
}

}  // namespace rurovaz::tobrel
