#include "voice/engine/SoundStream.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/ipc/IpcError.h"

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
    const int one = 1;
    // Packets are small and late sound is useless: no Nagle delay.
    ::setsockopt(socket_.get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
}

platform::UniqueFd SoundStream::connect(const std::string& host, uint16_t port) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int status = ::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
    if (status != 0) {
        throw StreamError("cannot resolve " + host + ": " + ::gai_strerror(status), EHOSTUNREACH, StreamFault::Other);
    }
    int lastError = ECONNREFUSED;
    for (addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
        platform::UniqueFd fd(::socket(entry->ai_family, entry->ai_socktype | SOCK_CLOEXEC, entry->ai_protocol));
        if (fd && ::connect(fd.get(), entry->ai_addr, entry->ai_addrlen) == 0) {
            ::freeaddrinfo(found);
            return fd;
        }
        lastError = errno;
    }
    ::freeaddrinfo(found);
    throw StreamError("cannot connect to " + host + ":" + std::to_string(port) + ": " + std::strerror(lastError),
                      lastError, StreamFault::Other);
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
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(port);
    if (::inet_pton(AF_INET, address.c_str(), &local.sin_addr) != 1) {
        local.sin_addr.s_addr = htonl(INADDR_ANY);
    }
    socket_.reset(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const int one = 1;
    if (!socket_ || ::setsockopt(socket_.get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one)) != 0 ||
        ::bind(socket_.get(), reinterpret_cast<const sockaddr*>(&local), sizeof(local)) != 0 ||
        ::listen(socket_.get(), 4) != 0) {
        const int error = errno;
        throw StreamError("cannot listen on " + address + ":" + std::to_string(port) + ": " + std::strerror(error),
                          error, StreamFault::Other);
    }
    socklen_t length = sizeof(local);
    ::getsockname(socket_.get(), reinterpret_cast<sockaddr*>(&local), &length);
    port_ = ntohs(local.sin_port);
}

platform::UniqueFd SoundListener::accept(const platform::StopSignal& stop) {
    while (platform::waitFor(socket_.get(), POLLIN, &stop, std::nullopt) == platform::WaitResult::Ready) {
        platform::UniqueFd fd(::accept4(socket_.get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (fd) {
            return fd;
        }
    }
    return {};
}

}  // namespace rurovaz::ambrix
