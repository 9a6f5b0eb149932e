// One packet from the file module's peer, read and handled by the protocol
// object the way a connection's reading thread does: the input is the peer's
// byte stream, a 16-byte header and what follows it, then a closed socket.
//
// Only packets whose handling stays away from local files are handled: the
// peer names absolute paths, and deleting, renaming, creating, sending or
// receiving the files it names would act on this machine's files.
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "common/core/Exception.h"
#include "filetransfer/engine/PeerSession.h"
#include "filetransfer/engine/Wire.h"
#include "fuzz/support/NullWindow.h"

namespace {

using namespace rurovaz;
using namespace rurovaz::tobrel;

struct Packet {
    uint16_t type;
    uint16_t command;
};

// Answers and commands whose handling reaches only the window or the connection.
constexpr Packet kHandled[] = {
    {kCommand, kSelectedFiles}, {kCommand, kDisconnect}, {kCommand, kGetDrives},    {kResult, kDelete},
    {kResult, kDeleteFile},     {kResult, kRename},      {kResult, kMakeFolder},    {kResult, kGetCurrent},
    {kResult, kGetDrives},      {kResult, kGetFiles},    {kResult, kSendFilesList}, {kResult, kDisconnect},
    {kKeepAlive, kPing},        {kKeepAlive, kPong},
};

bool handled(const PacketHeader& header) {
    return std::any_of(std::begin(kHandled), std::end(kHandled), [&header](const Packet& packet) {
        return packet.type == header.messageType && packet.command == header.command;
    });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const EngineSettings settings;
    // Larger inputs would not fit the socket's buffer in one write.
    if (size < kPacketHeaderSize || size > 65536) {
        return 0;
    }
    if (!handled(PacketHeader::decode(std::span<const uint8_t, kPacketHeaderSize>(data, kPacketHeaderSize)))) {
        return 0;
    }
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
        __builtin_trap();  // the harness itself failed
    }
    if (::write(fds[1], data, size) != static_cast<ssize_t>(size)) {
        __builtin_trap();
    }
    ::shutdown(fds[1], SHUT_WR);
    fuzz::NullWindow window;
    Connection connection{platform::UniqueFd(fds[0])};
    PeerSession session(window, settings, false);
    try {
        session.handleNextPacket(connection);
    } catch (const Exception&) {
        // A broken packet ends the connection; that is all it may do.
    }
    ::close(fds[1]);
    return 0;
}
