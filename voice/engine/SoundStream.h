#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/core/Clock.h"
#include "common/core/Exception.h"
#include "platform/ipc/UnixSocket.h"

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
    SoundStream(platform::UniqueFd socket, Clock& clock, std::optional<Clock::Duration> readTimeout);
    SoundStream(const SoundStream&) = delete;
    SoundStream& operator=(const SoundStream&) = delete;

    // Throws StreamError (Other) when the name does not resolve or nobody listens.
    static platform::UniqueFd connect(const std::string& host, uint16_t port);

    // Both throw StreamError. A read that times out keeps what it got for the next read.
    void readExact(void* buffer, size_t size);
    void write(const void* data, size_t size);

    // Blocks until input (or the end of the stream) is there; false once aborted.
    bool waitInput();
    // Bytes already received and not yet read.
    size_t pendingBytes() const;

    void abort();

private:
    platform::UniqueFd socket_;
    Clock& clock_;
    const std::optional<Clock::Duration> readTimeout_;
    platform::StopSignal stop_;
    std::vector<uint8_t> held_;
};

// A listening TCP socket for the server role.
class SoundListener {
public:
    // Listens on `address` when it is an IPv4 address, else on every local
    // address; port 0 picks a free port. Throws StreamError.
    SoundListener(const std::string& address, uint16_t port);

    uint16_t port() const { return port_; }
    // The next connection, or an empty descriptor once `stop` is signalled.
    platform::UniqueFd accept(const platform::StopSignal& stop);

private:
    platform::UniqueFd socket_;
    uint16_t port_ = 0;
};

}  // namespace rurovaz::ambrix
