#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "common/core/Clock.h"
#include "common/core/Exception.h"
#include "platform/net/TcpStream.h"

namespace rurovaz::tobrel {

// The connection broke, timed out, or was closed while a read or write waited.
class ConnectionError : public SystemError {
public:
    using SystemError::SystemError;
};

// One connection of the file protocol over a TCP stream: reads of exact byte
// counts that give up when the peer sends nothing for the read time-out, a
// test for waiting input, and one write lock that a writer holds for a header
// together with its payload, so that the reading thread's replies never
// interleave with the window thread's requests. Every failure is a
// ConnectionError in the module's own words.
class Connection {
public:
    static constexpr Clock::Duration kDefaultReadTimeout = std::chrono::seconds(240);

    // Takes a connected socket (an accepted one, or one end of a socket pair).
    explicit Connection(platform::UniqueFd socket, Clock& clock = Clock::system(),
                        Clock::Duration readTimeout = kDefaultReadTimeout);
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Connects to host:port (name or address).
    static std::unique_ptr<Connection> connect(const std::string& host, uint16_t port, Clock& clock,
                                               Clock::Duration readTimeout);

    void readExact(void* buffer, size_t size);
    std::string readBytes(size_t size);
    void write(const void* data, size_t size);
    // A write that gives up (ConnectionError, ETIMEDOUT) when the peer takes nothing for `limit`.
    void writeWithin(const void* data, size_t size, Clock::Duration limit);
    void write(const std::string& bytes) { write(bytes.data(), bytes.size()); }
    template <size_t N>
    void write(const std::array<uint8_t, N>& bytes) {
        write(bytes.data(), N);
    }

    // Held by one writer for everything that must reach the peer in one piece.
    std::unique_lock<std::recursive_mutex> lockWrites() { return std::unique_lock(writeMutex_); }
    // The same, only when no other writer holds it now (a writer may wait on a peer that reads nothing).
    std::unique_lock<std::recursive_mutex> tryLockWrites() { return std::unique_lock(writeMutex_, std::try_to_lock); }

    // True when input (or the end of the stream) is waiting, false when `limit`
    // passed on the clock or the connection was closed.
    bool waitInput(Clock::Duration limit);

    // Ends every wait at once and shuts the socket down; safe from any thread.
    void close() { stream_.abort(); }
    bool isOpen() const { return !stream_.isAborted(); }

    Clock& clock() const { return clock_; }

private:
    Connection(Clock& clock, Clock::Duration readTimeout);

    platform::TcpStream stream_;
    Clock& clock_;
    const Clock::Duration readTimeout_;
    // Groups a writer's writes; the stream keeps each single write whole by itself.
    std::recursive_mutex writeMutex_;
};

}  // namespace rurovaz::tobrel
