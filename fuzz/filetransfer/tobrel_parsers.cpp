// The file module's parsers of what a peer or a command line sends: headers,
// chunk headers, version-1 lines and compressed texts, version-2 blobs, list
// and entry rules, the command line, the receiving paths, and the protocol
// objects' answer handlers that touch no file (listings, drives, selections).
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/core/Exception.h"
#include "filetransfer/engine/PeerPaths.h"
#include "filetransfer/engine/PeerSession.h"
#include "filetransfer/engine/TextList.h"
#include "filetransfer/engine/TobrelInitialize.h"
#include "filetransfer/engine/TransferList.h"
#include "filetransfer/engine/Wire.h"

namespace {

using namespace rurovaz;
using namespace rurovaz::tobrel;

class NullWindow final : public WindowSink {
public:
    void post(WindowMessage) override {}
    int64_t send(WindowMessage) override { return 0; }
};

void pureParsers(std::string_view text) {
    if (text.size() >= kPacketHeaderSize) {
        PacketHeader::decode(std::span<const uint8_t, kPacketHeaderSize>(reinterpret_cast<const uint8_t*>(text.data()),
                                                                         kPacketHeaderSize));
    }
    if (text.size() >= kChunkHeaderSize) {
        ChunkHeader::decode(std::span<const uint8_t, kChunkHeaderSize>(reinterpret_cast<const uint8_t*>(text.data()),
                                                                       kChunkHeaderSize));
    }
    for (const char separator : {' ', '|', '*'}) {
        splitList(text, separator);
    }
    parseEntry(text);
    TobrelInitialize().init(text);
    const size_t cut = text.find('\n');
    if (cut != std::string_view::npos) {
        downloadTarget("/fuzz/in", text.substr(0, cut), text.substr(cut + 1));
    }
    uploadTarget(text, "/fuzz/default");
    try {
        v1::lineText(text);
    } catch (const Exception&) {
    }
    try {
        v1::decompressed(text);
    } catch (const Exception&) {
    }
    try {
        v2::blobText(text, static_cast<uint8_t>(text.empty() ? 0 : text[0] & 1), "CP949");
    } catch (const Exception&) {
    }
}

// Answers and commands whose handling reaches only the window.
constexpr struct {
    uint16_t type;
    uint16_t command;
} kSafePackets[] = {{kResult, kGetCurrent}, {kResult, kGetDrives},  {kCommand, kSelectedFiles},
                    {kResult, kDelete},     {kResult, kDisconnect}, {kKeepAlive, kPing}};

void protocolObject(const uint8_t* data, size_t size) {
    if (size < 4) {
        return;
    }
    const uint16_t version = static_cast<uint16_t>(1 + (data[0] & 1));
    const auto& packet = kSafePackets[data[1] % std::size(kSafePackets)];
    PacketHeader header = PacketHeader::make(packet.command, packet.type, version);
    header.result = data[2] & 1;
    header.dataSize = static_cast<int32_t>(data[3]) * 7;
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
        return;
    }
    const auto bytes = header.encode();
    std::string stream(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    stream.append(reinterpret_cast<const char*>(data + 4), size - 4);
    // Small inputs fit the socket's buffer, so one write and a close give the whole stream.
    if (::write(fds[1], stream.data(), stream.size()) == static_cast<ssize_t>(stream.size())) {
        ::shutdown(fds[1], SHUT_WR);
        NullWindow window;
        EngineSettings settings;
        Connection connection{platform::UniqueFd(fds[0])};
        PeerSession session(window, settings, false);
        try {
            session.handleNextPacket(connection);
        } catch (const Exception&) {
        }
    } else {
        ::close(fds[0]);
    }
    ::close(fds[1]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 65536) {
        return 0;
    }
    pureParsers(std::string_view(reinterpret_cast<const char*>(data), size));
    protocolObject(data, size);
    return 0;
}
