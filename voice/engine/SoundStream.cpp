#include "voice/engine/SoundStream.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/ipc/IpcError.h"
#include "platform/net/Tcp.h"

namespace rurovaz::ambrix {

namespace {

StreamFault faultOf(int errorNumber) {
    switch (errorNumber) {
        case ECONNRESET:
        case EPIPE:
            return StreamFault::PeerClosed;
        case ECANCELED:
        case ECONNABORTED:
            return StreamFault::Aborted;
        default:
            return StreamFault::Other;
    }
}

}  // namespace

SoundStream::SoundStream(platform::UniqueFd socket, Clock& clock, std::optional<Clock::Duration> readTimeout)
    : socket_(std::move(socket)), clock_(clock), readTimeout_(readTimeout) {
    // Packets are small and late sound is useless: no Nagle delay.
    platform::setNoDelay(socket_.get());
}

platform::UniqueFd SoundStream::connect(const std::string& host, uint16_t port) {
    try {
        return platform::connectTcp(host, port);
    } catch (const platform::TcpError& error) {
        if (error.step() == platform::TcpStep::Resolve) {
            throw StreamError("cannot resolve " + host, error.errorNumber(), StreamFault::Other);
        }
        throw StreamError(
            "cannot connect to " + host + ":" + std::to_string(port) + ": " + std::strerror(error.errorNumber()),
            error.errorNumber(), StreamFault::Other);
    }
}

void SoundStream::readExact(void* buffer, size_t size) {
    auto* out = static_cast<uint8_t*>(buffer);
    size_t filled = std::min(size, held_.size());
    if (filled > 0) {
        std::memcpy(out, held_.data(), filled);
    }
    held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(filled));
    std::optional<platform::Deadline> deadline;
    if (readTimeout_) {
        deadline = platform::Deadline::after(clock_, *readTimeout_);
    }
    while (filled < size) {
        size_t got = 0;
        try {
            got = platform::receiveSome(socket_.get(), out + filled, size - filled, &stop_, deadline);
        } catch (const platform::IpcError& error) {
            if (error.errorNumber() == ETIMEDOUT) {
                // A late peer loses nothing: the next read starts with these bytes.
                held_.insert(held_.begin(), out, out + filled);
            }
            throw StreamError("Read failed: " + error.message() + " (" + std::strerror(error.errorNumber()) + ")",
                              error.errorNumber(), faultOf(error.errorNumber()));
        }
        if (got == 0) {
            if (stop_.isSignalled()) {
                throw StreamError("Connection aborted.", ECONNABORTED, StreamFault::Aborted);
            }
            throw StreamError("Connection Closed Gracefully.", ECONNRESET, StreamFault::PeerClosed);
        }
        filled += got;
    }
}

void SoundStream::write(const void* data, size_t size) {
    try {
        platform::sendAll(socket_.get(), data, size, &stop_, std::nullopt);
    } catch (const platform::IpcError& error) {
        throw StreamError("Write failed: " + error.message() + " (" + std::strerror(error.errorNumber()) + ")",
                          error.errorNumber(), faultOf(error.errorNumber()));
    }
}

bool SoundStream::waitInput() {
    if (!held_.empty() && !stop_.isSignalled()) {
        return true;
    }
    return platform::waitFor(socket_.get(), POLLIN, &stop_, std::nullopt) == platform::WaitResult::Ready;
}

size_t SoundStream::pendingBytes() const {
    int count = 0;
    if (::ioctl(socket_.get(), FIONREAD, &count) != 0 || count < 0) {
        count = 0;
    }
    return held_.size() + static_cast<size_t>(count);
}

void SoundStream::abort() {
    stop_.signal();
    ::shutdown(socket_.get(), SHUT_RDWR);
}

SoundListener::SoundListener(const std::string& address, uint16_t port) {
    in_addr any{};
    any.s_addr = htonl(INADDR_ANY);
    try {
        socket_ = platform::listenTcp(platform::parseIpv4(address).value_or(any), port, 4);
    } catch (const platform::TcpError& error) {
        throw StreamError(
            "cannot listen on " + address + ":" + std::to_string(port) + ": " + std::strerror(error.errorNumber()),
            error.errorNumber(), StreamFault::Other);
    }
    port_ = platform::localPort(socket_.get());
}

platform::UniqueFd SoundListener::accept(const platform::StopSignal& stop) {
    while (platform::waitFor(socket_.get(), POLLIN, &stop, std::nullopt) == platform::WaitResult::Ready) {
        platform::UniqueFd fd = platform::acceptTcp(socket_.get());
        if (fd) {
            return fd;
        }
    }
    return {};
}

}  // namespace rurovaz::ambrix
