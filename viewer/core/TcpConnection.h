#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "common/core/Lockable.h"
#include "common/core/Thread.h"
#include "viewer/core/ByteStream.h"

namespace rurovaz::viewer {

// The connection to the agent (or to the relay server in front of it). Each
// direction has its own lock, held for a whole message.
class TcpConnection final : public ByteStream {
public:
    TcpConnection() = default;
    ~TcpConnection() override;
    TcpConnection(const TcpConnection&) = delete;
    TcpConnection& operator=(const TcpConnection&) = delete;

    // Host: dotted IPv4 address, else a name looked up. Throws Exception with
    // the failure text; on success logs "서버 연결 성공 (%s:%d)".
    void connect(const std::string& host, uint16_t port);
    // A socket the listening side accepted.
    void adopt(int fd);

    // Without a socket both do nothing; failures throw SystemError.
    void sendAll(std::span<const uint8_t> bytes) override;
    void receiveExactly(std::span<uint8_t> buffer) override;

    // Shuts the socket down both ways, so a blocked receive returns; the
    // descriptor itself is closed with the object.
    void shutdown();

    bool isConnected() const { return fd_.load() >= 0; }
    const std::string& connectedHost() const { return host_; }

private:
    std::atomic<int> fd_{-1};
    std::string host_;
    LocalMutex sendLock_;
    LocalMutex receiveLock_;
};

// The listening port of listening mode. The first connection becomes the
// session; later ones are closed at once.
class Listener final : public Thread {
public:
    using AcceptHandler = std::function<void(int fd)>;

    // Binds any IPv4 address and `port` and listens; throws SystemError
    // after logging "bind 에러 %d" when the port cannot be had.
    Listener(uint16_t port, AcceptHandler onAccept);
    ~Listener() override;

    uint16_t port() const { return port_; }

protected:
    void onStop() override;
    void run() override;

private:
    int fd_ = -1;
    uint16_t port_ = 0;
    AcceptHandler onAccept_;
};

}  // namespace rurovaz::viewer
