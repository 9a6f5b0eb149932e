#include "viewer/core/TcpConnection.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "common/core/Exception.h"
#include "common/core/Log.h"
#include "common/core/StringStorage.h"

namespace rurovaz::viewer {
namespace {

void noDelay(int fd) {
    const int on = 1;
    if (::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) != 0) {
        Log::write("Nagle's algorithm 비활성화 실패");
    }
}

in_addr resolve(const std::string& host) {
    in_addr address{};
    if (::inet_pton(AF_INET, host.c_str(), &address) == 1) {
        return address;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* answer = nullptr;
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &answer) != 0 || answer == nullptr) {
        throw Exception("Failed to get server address");
    }
    address = reinterpret_cast<sockaddr_in*>(answer->ai_addr)->sin_addr;
    ::freeaddrinfo(answer);
    return address;
}

}  // namespace

TcpConnection::~TcpConnection() {
    const int fd = fd_.exchange(-1);
    if (fd >= 0) {
        ::close(fd);
    }
}

void TcpConnection::connect(const std::string& host, uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        throw SystemError("Error creating socket", errno);
    }
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(port);
    try {
        target.sin_addr = resolve(host);
    } catch (...) {
        ::close(fd);
        throw;
    }
    if (::connect(fd, reinterpret_cast<sockaddr*>(&target), sizeof target) != 0) {
        const int error = errno;
        ::close(fd);
        throw SystemError(StringStorage::format("%s:%d 연결실패 (%d)", host.c_str(), port, error).str(), error);
    }
    host_ = host.substr(0, 63);
    Log::write("서버 연결 성공 (%s:%d)", host.c_str(), port);
    noDelay(fd);
    fd_ = fd;
}

void TcpConnection::adopt(int fd) {
    host_.clear();
    noDelay(fd);
    fd_ = fd;
}

void TcpConnection::sendAll(std::span<const uint8_t> bytes) {
    const int fd = fd_.load();
    if (fd < 0) {
        return;
    }
    AutoLock guard(sendLock_);
    size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) {
            const int error = n == 0 ? 0 : errno;
            if (n < 0 && error == EINTR) {
                continue;
            }
            throw SystemError(StringStorage::format("send error = %d", error).str(), error);
        }
        sent += static_cast<size_t>(n);
    }
}

void TcpConnection::receiveExactly(std::span<uint8_t> buffer) {
    const int fd = fd_.load();
    if (fd < 0) {
        return;
    }
    AutoLock guard(receiveLock_);
    size_t got = 0;
    while (got < buffer.size()) {
        const ssize_t n = ::recv(fd, buffer.data() + got, buffer.size() - got, 0);
        if (n <= 0) {
            const int error = n == 0 ? 0 : errno;
            if (n < 0 && error == EINTR) {
                continue;
            }
            throw SystemError(StringStorage::format("recv error = %d", error).str(), error);
        }
        got += static_cast<size_t>(n);
    }
}

void TcpConnection::shutdown() {
    const int fd = fd_.load();
    if (fd >= 0) {
        ::shutdown(fd, SHUT_RDWR);
    }
}

Listener::Listener(uint16_t port, AcceptHandler onAccept) : onAccept_(std::move(onAccept)) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) {
        throw SystemError("Error creating socket", errno);
    }
    const int on = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    local.sin_port = htons(port);
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        const int error = errno;
        Log::write("bind 에러 %d", error);
        ::close(fd_);
        throw SystemError(StringStorage::format("bind 에러 %d", error).str(), error);
    }
    if (::listen(fd_, 5) != 0) {
        const int error = errno;
        ::close(fd_);
        throw SystemError("listen failed", error);
    }
    socklen_t length = sizeof local;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &length);
    port_ = ntohs(local.sin_port);
    Log::write("Open Listening Port %d\n", port_);
}

Listener::~Listener() {
    stopAndJoin();
    ::close(fd_);
}

void Listener::onStop() { ::shutdown(fd_, SHUT_RDWR); }

void Listener::run() {
    bool sessionTaken = false;
    while (!isStopping()) {
        const int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) {
            if (errno == EINTR || errno == ECONNABORTED) {
                continue;
            }
            if (!isStopping()) {
                Log::write("Listening End\n");
            }
            return;
        }
        if (sessionTaken) {
            // One session per viewer: a second agent is turned away.
            Log::write("second connection on the listening port closed");
            ::close(client);
            continue;
        }
        sessionTaken = true;
        onAccept_(client);
    }
}

}  // namespace rurovaz::viewer
