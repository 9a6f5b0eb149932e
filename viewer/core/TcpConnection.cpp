#include "viewer/core/TcpConnection.h"

#include <sys/socket.h>
#include <unistd.h>

#include "common/core/Exception.h"
#include "common/core/Log.h"
#include "common/core/StringStorage.h"
#include "platform/net/Tcp.h"

namespace rurovaz::viewer {
namespace {

void noDelay(int fd) {
    if (!platform::setNoDelay(fd)) {
        Log::write("Nagle's algorithm 비활성화 실패");
    }
}

}  // namespace

TcpConnection::~TcpConnection() {
    const int fd = fd_.exchange(-1);
    if (fd >= 0) {
        ::close(fd);
    }
}

void TcpConnection::connect(const std::string& host, uint16_t port) {
    platform::UniqueFd socket;
    try {
        socket = platform::connectTcp(host, port);
    } catch (const platform::TcpError& error) {
        switch (error.step()) {
            case platform::TcpStep::Socket:
                throw SystemError("Error creating socket", error.errorNumber());
            case platform::TcpStep::Resolve:
                throw Exception("Failed to get server address");
            default:
                throw SystemError(
                    StringStorage::format("%s:%d 연결실패 (%d)", host.c_str(), port, error.errorNumber()).str(),
                    error.errorNumber());
        }
    }
    host_ = host.substr(0, 63);
    Log::write("서버 연결 성공 (%s:%d)", host.c_str(), port);
    noDelay(socket.get());
    fd_ = socket.release();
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
    if (const platform::IoResult sent = platform::writeAll(fd, bytes.data(), bytes.size()); !sent) {
        throw SystemError(StringStorage::format("send error = %d", sent.error).str(), sent.error);
    }
}

void TcpConnection::receiveExactly(std::span<uint8_t> buffer) {
    const int fd = fd_.load();
    if (fd < 0) {
        return;
    }
    AutoLock guard(receiveLock_);
    if (const platform::IoResult received = platform::readExactly(fd, buffer.data(), buffer.size()); !received) {
        throw SystemError(StringStorage::format("recv error = %d", received.error).str(), received.error);
    }
}

void TcpConnection::shutdown() {
    const int fd = fd_.load();
    if (fd >= 0) {
        ::shutdown(fd, SHUT_RDWR);
    }
}

Listener::Listener(uint16_t port, AcceptHandler onAccept) : onAccept_(std::move(onAccept)) {
    in_addr any{};
    any.s_addr = htonl(INADDR_ANY);
    try {
        fd_ = platform::listenTcp(any, port, 5).release();
    } catch (const platform::TcpError& error) {
        switch (error.step()) {
            case platform::TcpStep::Bind:
                Log::write("bind 에러 %d", error.errorNumber());
                throw SystemError(StringStorage::format("bind 에러 %d", error.errorNumber()).str(),
                                  error.errorNumber());
            case platform::TcpStep::Listen:
                throw SystemError("listen failed", error.errorNumber());
            default:
                throw SystemError("Error creating socket", error.errorNumber());
        }
    }
    port_ = platform::localPort(fd_);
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
        platform::UniqueFd client = platform::acceptTcp(fd_);
        if (!client) {
            if (!isStopping()) {
                Log::write("Listening End\n");
            }
            return;
        }
        if (sessionTaken) {
            // One session per viewer: a second agent is turned away.
            Log::write("second connection on the listening port closed");
            continue;
        }
        sessionTaken = true;
        onAccept_(client.release());
    }
}

}  // namespace rurovaz::viewer
