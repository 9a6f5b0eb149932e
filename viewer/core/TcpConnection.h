#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "common/core/Thread.h"
#include "platform/ipc/UnixSocket.h"
#include "platform/net/TcpListener.h"
#include "platform/net/TcpStream.h"
#include "viewer/core/ByteStream.h"

namespace rurovaz::viewer {

// The connection to the agent (or to the relay server in front of it): one
// reading thread, any number of sending threads, each message sent whole.
class TcpConnection final : public ByteStream {
public:
    TcpConnection() = default;
    TcpConnection(const TcpConnection&) = delete;
    TcpConnection& operator=(const TcpConnection&) = delete;

    // Host: dotted IPv4 address, else a name looked up. Throws Exception with
    // the failure text; on success logs "서버 연결 성공 (%s:%d)".
    void connect(const std::string& host, uint16_t port);
    // A socket the listening side accepted.
    void adopt(platform::UniqueFd socket);

    // A send without a socket does nothing (nothing is connected to hear it); a
    // receive without one throws, so a reader never spins. Failures throw
    // platform::TcpError worded "send error = %d" / "recv error = %d".
    void sendAll(std::span<const uint8_t> bytes) override;
    void receiveExactly(std::span<uint8_t> buffer) override;

    // Ends a blocked receive or send at once, from any thread; the descriptor
    // itself is closed with the object.
    void shutdown() { stream_.abort(); }

    bool isConnected() const { return stream_.hasSocket(); }
    const std::string& connectedHost() const { return host_; }

private:
    void noDelay();

    platform::TcpStream stream_;
    std::string host_;
};

// The listening port of listening mode. The first connection becomes the
// session; later ones are closed at once.
class Listener final : public Thread {
public:
    using AcceptHandler = std::function<void(platform::UniqueFd socket)>;

    // Binds any IPv4 address and `port` and listens; throws SystemError
    // after logging "bind 에러 %d" when the port cannot be had.
    Listener(uint16_t port, AcceptHandler onAccept);
    ~Listener() override;

    uint16_t port() const { return listener_.port(); }

protected:
    void onStop() override { stop_.signal(); }
    void run() override;

private:
    platform::TcpListener listener_;
    platform::StopSignal stop_;
    AcceptHandler onAccept_;
};

}  // namespace rurovaz::viewer
