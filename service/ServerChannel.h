#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>

#include "common/core/Clock.h"
#include "common/core/Exception.h"
#include "common/frame/FrameCodec.h"
#include "platform/net/TcpStream.h"

namespace rurovaz::service {

// Opening the connection failed before any byte was exchanged. The message is
// the text the launcher logs; `unreachable()` tells a refused or failed
// connect (which makes the gateway lookup fetch a new address) from a socket
// that could not even be made.
class ConnectError : public SystemError {
public:
    ConnectError(const std::string& message, int errorNumber, bool unreachable)
        : SystemError(message, errorNumber), unreachable_(unreachable) {}

    bool unreachable() const { return unreachable_; }

private:
    bool unreachable_;
};

// The one TCP stream of a connection to the service's servers: the launcher
// uses it first for the gateway and then for the main server, the updater for
// its version query. Sends from several threads never interleave (each frame is
// written whole); only the connection thread receives.
class ServerChannel {
public:
    explicit ServerChannel(FrameCodec codec, Clock& clock = Clock::system())
        : codec_(std::move(codec)), clock_(clock) {}
    ~ServerChannel();
    ServerChannel(const ServerChannel&) = delete;
    ServerChannel& operator=(const ServerChannel&) = delete;

    // Connects a new stream, with Nagle's algorithm off. `serverName` goes into
    // the failure text ("server", "Gateway server"). A positive `connectLimit`
    // bounds the connect on the clock (a silent host fails with ETIMEDOUT);
    // zero leaves it to the system. A stop while connecting ends it at once.
    // Throws ConnectError. Returns whether switching Nagle off worked.
    bool open(const std::string& host, uint16_t port, std::string_view serverName,
              std::chrono::milliseconds connectLimit = std::chrono::milliseconds(0));
    bool isOpen() const;

    // The whole frame at once. Does nothing without a connection; a failed
    // send throws SystemError "send error = %d".
    void send(const CommandBuffer& command);
    // Fills `out`; throws SystemError "recv error = %d" on a failed or closed
    // connection. Unlike a send, a receive without a connection throws too, so
    // a reader never spins on bytes that cannot come.
    void receiveExactly(std::span<char> out);
    int32_t receiveLength();

    // Ends a blocked receive or connect, then drops the stream; safe from any thread.
    void shutdownAndClose();
    // The same, and every later open() fails: a stopped connection never
    // connects again, whatever step its thread was in.
    void closeForGood();

    const FrameCodec& codec() const { return codec_; }

private:
    // The connected stream, or none.
    std::shared_ptr<platform::TcpStream> connectedStream() const;

    FrameCodec codec_;
    Clock& clock_;
    mutable std::mutex streamMutex_;
    // Kept while connecting too, so that a stop can abort the connect.
    std::shared_ptr<platform::TcpStream> stream_;
    bool connected_ = false;
    bool closedForGood_ = false;
};

}  // namespace rurovaz::service
