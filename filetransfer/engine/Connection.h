#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "common/core/Clock.h"
#include "common/core/Exception.h"
#include "platform/ipc/UnixSocket.h"

namespace rurovaz::tobrel {

// The connection broke, timed out, or was closed while a read or write waited.
class ConnectionError : public SystemError {
public:
    using SystemError::SystemError;
};

// One TCP connection of the file protocol: blocking reads of exact byte counts
// with a read time-out on a Clock, a test for waiting input, and one write lock
// that a writer holds for a header together with its payload, so that the
// reading thread's replies never interleave with the window thread's requests.
class Connection {
public:
    static constexpr Clock::Duration kDefaultReadTimeout = std::chrono::seconds(240);

    explicit Connection(platform::UniqueFd socket, Clock& clock = Clock::system(),
                        Clock::Duration readTimeout = kDefaultReadTimeout);
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Connects to host:port (name or address); ConnectionError with errno on failure.
    static platform::UniqueFd connectTcp(const std::string& host, uint16_t port);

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
    void close();
    bool isOpen() const { return !stop_.isSignalled(); }

    Clock& clock() const { return clock_; }

private:
    platform::UniqueFd socket_;
    Clock& clock_;
    const Clock::Duration readTimeout_;
    platform::StopSignal stop_;
    std::recursive_mutex writeMutex_;
    // Small reads (text lines, numbers) are served from here; big ones bypass it.
    std::vector<uint8_t> readBuffer_;
    size_t readStart_ = 0;
    size_t readEnd_ = 0;
};

}  // namespace rurovaz::tobrel
