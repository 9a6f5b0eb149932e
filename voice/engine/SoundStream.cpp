#include "voice/engine/SoundStream.h"

#include <cerrno>
#include <cstring>

#include "platform/net/Tcp.h"

namespace rurovaz::ambrix {

namespace {

StreamFault faultOf(platform::TcpErrorKind kind) {
    switch (kind) {
        case platform::TcpErrorKind::PeerClosed:
            return StreamFault::PeerClosed;
        case platform::TcpErrorKind::Aborted:
            return StreamFault::Aborted;
        case platform::TcpErrorKind::TimedOut:
        case platform::TcpErrorKind::System:
            break;
    }
    return StreamFault::Other;
}

// A failed read or write in the sound module's words; `what` is "Read" or "Write".
StreamError worded(const platform::TcpError& error, const char* what) {
    if (error.kind() == platform::TcpErrorKind::Aborted) {
        return StreamError("Connection aborted.", error.errorNumber(), StreamFault::Aborted);
    }
    if (error.kind() == platform::TcpErrorKind::PeerClosed && error.errorNumber() == 0) {
        return StreamError("Connection Closed Gracefully.", 0, StreamFault::PeerClosed);
    }
    return StreamError(std::string(what) + " failed: " + std::strerror(error.errorNumber()), error.errorNumber(),
                       faultOf(error.kind()));
}

}  // namespace

SoundStream::SoundStream(Clock& clock, std::optional<Clock::Duration> readTimeout)
    : clock_(clock), readTimeout_(readTimeout) {}

SoundStream::SoundStream(platform::UniqueFd socket, Clock& clock, std::optional<Clock::Duration> readTimeout)
    : stream_(std::move(socket)), clock_(clock), readTimeout_(readTimeout) {
    noDelay();
}

void SoundStream::connect(const std::string& host, uint16_t port) {
    try {
        stream_.connect(host, port);
    } catch (const platform::TcpError& error) {
        if (error.step() == platform::TcpStep::Resolve) {
            throw StreamError("cannot resolve " + host, error.errorNumber(), StreamFault::Other);
        }
        throw StreamError(
            "cannot connect to " + host + ":" + std::to_string(port) + ": " + std::strerror(error.errorNumber()),
            error.errorNumber(), StreamFault::Other);
    }
    noDelay();
}

void SoundStream::noDelay() {
    // Packets are small and late sound is useless: no Nagle delay.
    stream_.setNoDelay();
}

void SoundStream::readExact(void* buffer, size_t size) {
    std::optional<platform::Deadline> deadline;
    if (readTimeout_) {
        deadline = platform::Deadline::after(clock_, *readTimeout_);
    }
    try {
        stream_.readExactly(buffer, size, deadline);
    } catch (const platform::TcpError& error) {
        throw worded(error, "Read");
    }
}

void SoundStream::write(const void* data, size_t size) {
    try {
        stream_.writeAll(data, size);
    } catch (const platform::TcpError& error) {
        throw worded(error, "Write");
    }
}

platform::TcpListener listenForPeer(const std::string& address, uint16_t port) {
    in_addr any{};
    any.s_addr = htonl(INADDR_ANY);
    try {
        return platform::TcpListener(platform::parseIpv4(address).value_or(any), port, 4);
    } catch (const platform::TcpError& error) {
        throw StreamError(
            "cannot listen on " + address + ":" + std::to_string(port) + ": " + std::strerror(error.errorNumber()),
            error.errorNumber(), StreamFault::Other);
    }
}

}  // namespace rurovaz::ambrix
