#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <string_view>

#include "common/core/Exception.h"
#include "common/frame/FrameCodec.h"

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

// The one TCP socket of a connection to the service's servers: the launcher uses
// it first for the gateway and then for the main server, the updater for its
// version query. Sends from several threads never interleave (one lock around
// each whole frame); only the connection thread receives.
class ServerChannel {
public:
    explicit ServerChannel(FrameCodec codec) : codec_(std::move(codec)) {}
    ~ServerChannel();
    ServerChannel(const ServerChannel&) = delete;
    ServerChannel& operator=(const ServerChannel&) = delete;

    // Makes the socket and connects it, with Nagle's algorithm off. `serverName`
    // goes into the failure text ("server", "Gateway server"). A positive
    // `connectLimit` bounds the connect (a silent host fails with ETIMEDOUT);
    // zero leaves it to the system. Throws ConnectError.
    // Returns whether switching Nagle off worked.
    bool open(const std::string& host, uint16_t port, std::string_view serverName,
              std::chrono::milliseconds connectLimit = std::chrono::milliseconds(0));
    bool isOpen() const;

    // The whole frame under the send lock. Does nothing without a socket; a
    // failed send throws Exception "send error = %d".
    void send(const CommandBuffer& command);
    // Fills `out` under the receive lock; throws Exception "recv error = %d" on
    // a failed or closed socket. Unlike a send, a receive without a socket throws
    // too, so a reader never spins on bytes that cannot come.
    void receiveExactly(std::span<char> out);
    int32_t receiveLength();

    // Wakes a blocked receive, then closes the socket; safe from any thread.
    void shutdownAndClose();
    // The same, and every later open() fails: a stopped connection never
    // connects again, whatever step its thread was in.
    void closeForGood();

    const FrameCodec& codec() const { return codec_; }

private:
    FrameCodec codec_;
    mutable std::mutex socketMutex_;
    int socket_ = -1;
    bool closedForGood_ = false;
    std::mutex sendLock_;
    std::mutex receiveLock_;
};

}  // namespace rurovaz::service
