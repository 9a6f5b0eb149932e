#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "common/core/Clock.h"
#include "common/core/Exception.h"
#include "platform/ipc/UnixSocket.h"
#include "platform/net/TcpListener.h"
#include "platform/net/TcpStream.h"

namespace rurovaz::ambrix {

// How a failed read or write ends (or does not end) a session.
enum class StreamFault {
    PeerClosed,  // the peer closed or reset the connection
    Aborted,     // this side closed the connection
    Other,       // anything else (a read time-out...): logged, the session goes on
};

class StreamError : public SystemError {
public:
    StreamError(const std::string& message, int errorNumber, StreamFault fault)
        : SystemError(message, errorNumber), fault_(fault) {}

    StreamFault fault() const { return fault_; }

private:
    StreamFault fault_;
};

// The sound module's TCP connection: exact reads with an optional time-out on
// a Clock, whole writes, and a wait for input. abort() ends every wait at once,
// from any thread. One thread reads, one thread writes.
class SoundStream {
public:
    // Not connected yet: see connect().
    SoundStream(Clock& clock, std::optional<Clock::Duration> readTimeout);
    SoundStream(platform::UniqueFd socket, Clock& clock, std::optional<Clock::Duration> readTimeout);
    SoundStream(const SoundStream&) = delete;
    SoundStream& operator=(const SoundStream&) = delete;

    // Throws StreamError (Other) when the name does not resolve or nobody listens.
    void connect(const std::string& host, uint16_t port);

    // Both throw StreamError. A read that times out keeps what it got for the next read.
    void readExact(void* buffer, size_t size);
    void write(const void* data, size_t size);

    // Blocks until input (or the end of the stream) is there; false once aborted.
    bool waitInput() { return stream_.waitInput(); }
    // Bytes already received and not yet read.
    size_t pendingBytes() const { return stream_.pendingBytes(); }

    void abort() { stream_.abort(); }

private:
    void noDelay();

    platform::TcpStream stream_;
    Clock& clock_;
    const std::optional<Clock::Duration> readTimeout_;
};

// Listens on `address` when it is an IPv4 address, else on every local address;
// port 0 picks a free port. Throws StreamError.
platform::TcpListener listenForPeer(const std::string& address, uint16_t port);

}  // namespace rurovaz::ambrix
