/*
 * Puts texts, numbers, lists and answers on the wire as lines and reads them back. Numbers are
 * built on the text lines, and packed texts on a number line followed by that many raw bytes. When
 * an answer has a payload, its header and payload go out under one write lock. The take methods
 * turn the peer's answer into a window message, which carries 1 and no text when the peer reports
 * a failure.
 */
#include "filetransfer/engine/TcpObjectVer1.h"

#include "common/core/Log.h"
#include "common/text/CodePage.h"
#include "common/text/ParseInteger.h"
#include "filetransfer/engine/ListingTexts.h"
#include "filetransfer/engine/PeerPaths.h"
#include "filetransfer/engine/WindowMessages.h"

namespace rurovaz::tobrel {

void TcpObjectVer1::writeText(Connection& connection, std::string_view text) { connection.write(v1::line(text)); }

std::string TcpObjectVer1::readText(Connection& connection) {
    std::string units;
    char unit[2];
    for (;;) {
        connection.readExact(unit, sizeof(unit));
        // Both bytes must match: 0A 00 ends the line, while U+010A arrives as 0A 01 and belongs to
        // the text.
        if (unit[0] == '\n' && unit[1] == '\0') {
            return v1::lineText(units);
        }
        // Checked before the append, so a peer that never ends its line cannot grow the buffer
        // past kMaxLineUnits units, a CR before the line end included.
        if (units.size() >= 2 * kMaxLineUnits) {
            throw ProtocolError("text line longer than " + std::to_string(kMaxLineUnits) + " characters");
        }
        units.append(unit, sizeof(unit));
    }
}

void TcpObjectVer1::writeNumber(Connection& connection, int64_t value) { writeText(connection, std::to_string(value)); }

int64_t TcpObjectVer1::readNumber(Connection& connection) {
    const std::string text = readText(connection);
    const auto value = parseInteger(text);
    if (!value) {
        throw ProtocolError("number line is not a number: \"" + text.substr(0, 64) + "\"");
    }
    return *value;
}

std::string TcpObjectVer1::readRaw(Connection& connection, int64_t size) {
    // The size comes from the peer, so a negative or oversized one is refused before readBytes is
    // asked for that much.
    if (size < 0 || static_cast<uint64_t>(size) > kMaxBlobBytes) {
        throw ProtocolError("payload of " + std::to_string(size) + " bytes refused");
    }
    return connection.readBytes(static_cast<size_t>(size));
}

void TcpObjectVer1::writePackedText(Connection& connection, std::string_view text) {
    const std::string packed = v1::compressed(text);
    // One lock covers the count and the bytes, so that no other thread's write lands between them.
    // The count is of compressed bytes, not characters.
    auto lock = connection.lockWrites();
    writeNumber(connection, static_cast<int64_t>(packed.size()));
    connection.write(packed);
}

std::string TcpObjectVer1::readPackedText(Connection& connection) {
    return v1::decompressed(readRaw(connection, readNumber(connection)));
}

void TcpObjectVer1::serveGetCurrent(Connection& connection, PacketHeader& answer, const std::string& path) {
    const auto listing = folderListing(localPath(path));
    // No listing and an empty one get the same answer: result 1 in a header without payload.
    if (!listing || listing->empty()) {
        answer.result = 1;
        sendHeader(connection, answer);
        return;
    }
    const std::string packed = v1::compressed(*listing);
    answer.dataSize = static_cast<int32_t>(packed.size());
    {
        // The lock ends with this block, before the window is told.
        auto lock = connection.lockWrites();
        sendHeader(connection, answer);
        connection.write(packed);
    }
    owner_.send(WindowMessage{WM_LIST_SERVED, 0, 0, nullptr});
}

void TcpObjectVer1::serveGetDrives(Connection& connection, PacketHeader& answer) {
    const std::string text = driveListText();
    // Counts UTF-16 units without the line ending: "C:\" takes 6 bytes, which gives 3.
    answer.dataSize = static_cast<int32_t>(codepage::toUtf16le(text).size() / 2);
    auto lock = connection.lockWrites();
    sendHeader(connection, answer);
    writeText(connection, text);
}

void TcpObjectVer1::takeGetCurrent(Connection& connection, const PacketHeader& packet) {
    if (packet.result != 0) {
        owner_.send(WindowMessage{WM_REMOTE_LIST, 0, 1, nullptr});
        return;
    }
    const std::string text = v1::decompressed(readRaw(connection, packet.dataSize));
    owner_.send(textMessage(WM_REMOTE_LIST, 0, text));
}

void TcpObjectVer1::takeGetDrives(Connection& connection, const PacketHeader& packet) {
    if (packet.result != 0) {
        owner_.send(WindowMessage{WM_REMOTE_DRIVES, 0, 1, nullptr});
        return;
    }
    owner_.send(textMessage(WM_REMOTE_DRIVES, 0, readText(connection)));
}

}  // namespace rurovaz::tobrel
