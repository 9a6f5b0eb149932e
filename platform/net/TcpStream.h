#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/ipc/UnixSocket.h"
#include "platform/net/Tcp.h"

namespace rurovaz::platform {

// One connected stream as the engines use it: exact reads and whole writes, each
// with an optional deadline on the project's clock, a wait for input, and abort(),
// which ends every wait at once. Every failure is a TcpError whose kind and step
// the engine turns into its own words.
//
// One thread reads (readExactly, waitInput) while others write; writes never
// interleave. connect() and adopt() give the stream its socket before the reading
// and writing threads start; abort() is safe from any thread at any time.
class TcpStream {
public:
    // Without a socket, every read, write and wait fails (System, ENOTCONN).
    explicit TcpStream(UniqueFd socket = {});
    TcpStream(const TcpStream&) = delete;
    TcpStream& operator=(const TcpStream&) = delete;

    // Connects a stream that has no socket yet to host:port (dotted IPv4 address,
    // else a name looked up). TcpError: Resolve (EHOSTUNREACH), Socket, Connect
    // (System with errno, TimedOut past the deadline, Aborted).
    void connect(const std::string& host, uint16_t port, const std::optional<Deadline>& deadline = std::nullopt);
    // Takes a connected socket (one accepted, or one end of a socket pair).
    void adopt(UniqueFd socket);
    bool hasSocket() const { return socket_.get() >= 0; }

    // Turns Nagle's delay off; false (errno set) when the system refused.
    bool setNoDelay();

    // Exactly `size` bytes. A read that fails consumes nothing: the bytes that did
    // arrive are there for the next read. TcpError with step Read.
    void readExactly(void* buffer, size_t size, const std::optional<Deadline>& deadline = std::nullopt);
    // All of `size` bytes, sent whole even when other threads write too. A write
    // that fails may have sent a part. TcpError with step Write.
    void writeAll(const void* data, size_t size, const std::optional<Deadline>& deadline = std::nullopt);
    // Held by one writer for everything that must reach the peer in one piece.
    std::unique_lock<std::recursive_mutex> lockWrites() { return std::unique_lock(writeMutex_); }

    // True when input (or the end of the stream) is waiting, false when the
    // deadline passed or the stream was aborted. TcpError (step Wait) without a socket.
    bool waitInput(const std::optional<Deadline>& deadline = std::nullopt);
    // Bytes received and not yet read.
    size_t pendingBytes() const;

    // Ends every wait, read and write at once, now and later, and shuts the
    // socket down; the descriptor itself is closed with the stream.
    void abort() noexcept;
    bool isAborted() const { return aborted_.load(); }

private:
    // Receives at least one byte into `into`; throws on the end of the stream.
    size_t receiveSome(uint8_t* into, size_t room, const std::optional<Deadline>& deadline);
    // Waits for `events`; throws when aborted or past the deadline.
    void waitReady(short events, TcpStep step, const std::optional<Deadline>& deadline);
    // Fills the read buffer until it holds `size` bytes.
    void fill(size_t size, const std::optional<Deadline>& deadline);
    void requireSocket(TcpStep step) const;
    TcpError failure(TcpStep step, int errorNumber) const;

    UniqueFd socket_;
    StopSignal stop_;
    std::atomic<bool> aborted_{false};
    std::mutex socketMutex_;  // between abort() and the calls that give the socket
    std::recursive_mutex writeMutex_;
    // Small reads are served from here; big ones go straight to the caller.
    std::vector<uint8_t> readBuffer_;
    size_t readStart_ = 0;
    size_t readEnd_ = 0;
};

}  // namespace rurovaz::platform
