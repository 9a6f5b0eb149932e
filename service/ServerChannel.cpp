#include "service/ServerChannel.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "common/core/StringStorage.h"
#include "platform/net/Tcp.h"

namespace rurovaz::service {

ServerChannel::~ServerChannel() { shutdownAndClose(); }

bool ServerChannel::open(const std::string& host, uint16_t port, std::string_view serverName,
                         std::chrono::milliseconds connectLimit) {
    shutdownAndClose();
    platform::UniqueFd socket;
    try {
        socket =
            platform::connectTcp(host, port, connectLimit.count() > 0 ? std::optional(connectLimit) : std::nullopt);
    } catch (const platform::TcpError& error) {
        switch (error.step()) {
            case platform::TcpStep::Socket:
                throw ConnectError("Error creating socket", error.errorNumber(), false);
            case platform::TcpStep::Resolve:
                throw ConnectError(StringStorage::format("Failed to get server address (%s).\n", host.c_str()).str(), 0,
                                   true);
            default:
                throw ConnectError(StringStorage::format("Failed to connect to %.*s %s port %d. (%d)",
                                                         static_cast<int>(serverName.size()), serverName.data(),
                                                         host.c_str(), static_cast<int>(port), error.errorNumber())
                                       .str(),
                                   error.errorNumber(), true);
        }
    }
    const bool noDelay = platform::setNoDelay(socket.get());
    std::lock_guard<std::mutex> guard(socketMutex_);
    if (closedForGood_) {
        throw ConnectError("connection stopped", ECANCELED, false);
    }
    socket_ = socket.release();
    return noDelay;
}

bool ServerChannel::isOpen() const {
    std::lock_guard<std::mutex> guard(socketMutex_);
    return socket_ >= 0;
}

void ServerChannel::send(const CommandBuffer& command) {
    std::lock_guard<std::mutex> sending(sendLock_);
    int fd;
    {
        std::lock_guard<std::mutex> guard(socketMutex_);
        fd = socket_;
    }
    if (fd < 0) {
        return;
    }
    const std::string frame = codec_.encode(command);
    if (const platform::IoResult sent = platform::writeAll(fd, frame.data(), frame.size()); !sent) {
        throw SystemError(StringStorage::format("send error = %d", sent.error).str(), sent.error);
    }
}

void ServerChannel::receiveExactly(std::span<char> out) {
    std::lock_guard<std::mutex> receiving(receiveLock_);
    int fd;
    {
        std::lock_guard<std::mutex> guard(socketMutex_);
        fd = socket_;
    }
    if (fd < 0) {
        throw SystemError(StringStorage::format("recv error = %d", ENOTCONN).str(), ENOTCONN);
    }
    if (const platform::IoResult received = platform::readExactly(fd, out.data(), out.size()); !received) {
        throw SystemError(StringStorage::format("recv error = %d", received.error).str(), received.error);
    }
}

int32_t ServerChannel::receiveLength() {
    unsigned char bytes[4];
    receiveExactly(std::span<char>(reinterpret_cast<char*>(bytes), sizeof bytes));
    const uint32_t raw = static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
                         static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
    return static_cast<int32_t>(raw);
}

void ServerChannel::closeForGood() {
    {
        std::lock_guard<std::mutex> guard(socketMutex_);
        closedForGood_ = true;
    }
    shutdownAndClose();
}

void ServerChannel::shutdownAndClose() {
    {
        std::lock_guard<std::mutex> guard(socketMutex_);
        if (socket_ < 0) {
            return;
        }
        // Wakes a receive or send that blocks on the socket, so that the
        // locks below become free.
        ::shutdown(socket_, SHUT_RDWR);
    }
    std::scoped_lock both(sendLock_, receiveLock_);
    std::lock_guard<std::mutex> guard(socketMutex_);
    if (socket_ >= 0) {
        ::close(socket_);
        socket_ = -1;
    }
}

}  // namespace rurovaz::service
