/*
 * Turns a TCP stream into the blocking reads and grouped writes the file protocol needs, and its
 * TcpErrors into ConnectionErrors. Reads take no lock, while writes share writeMutex_, so one
 * thread can wait for input as another sends. An abort through close() ends such waits, and the
 * waiting call then throws.
 */
#include "filetransfer/engine/Connection.h"

#include <cerrno>
#include <cstring>

namespace rurovaz::tobrel {

using platform::TcpError;
using platform::TcpErrorKind;

namespace {

// A close by the peer and one by this side share ECONNRESET, so only the text tells them apart.
// System errors leave the switch and keep the stream's own message and number.
ConnectionError readFailure(const TcpError& error) {
    switch (error.kind()) {
        case TcpErrorKind::PeerClosed:
            return ConnectionError("connection closed by the peer", ECONNRESET);
        case TcpErrorKind::Aborted:
            return ConnectionError("connection closed", ECONNRESET);
        case TcpErrorKind::TimedOut:
            return ConnectionError("connection read failed: receive timed out", ETIMEDOUT);
        case TcpErrorKind::System:
            break;
    }
    return ConnectionError("connection read failed: " + error.message(), error.errorNumber());
}

// Unlike a read, a write ended by our own close gives ECANCELED, and a peer that closed gets no
// wording of its own.
ConnectionError writeFailure(const TcpError& error) {
    switch (error.kind()) {
        case TcpErrorKind::Aborted:
            return ConnectionError("connection write failed: send stopped", ECANCELED);
        case TcpErrorKind::TimedOut:
            return ConnectionError("connection write failed: send timed out", ETIMEDOUT);
        case TcpErrorKind::PeerClosed:
        case TcpErrorKind::System:
            break;
    }
    return ConnectionError("connection write failed: " + error.message(), error.errorNumber());
}

}  // namespace

Connection::Connection(Clock& clock, Clock::Duration readTimeout) : clock_(clock), readTimeout_(readTimeout) {}

Connection::Connection(platform::UniqueFd socket, Clock& clock, Clock::Duration readTimeout)
    : stream_(std::move(socket)), clock_(clock), readTimeout_(readTimeout) {
    // Headers and replies are small, and the other side waits for them; without this TCP could
    // hold them back to fill a packet.
    stream_.setNoDelay();
}

std::unique_ptr<Connection> Connection::connect(const std::string& host, uint16_t port, Clock& clock,
                                                Clock::Duration readTimeout) {
    // The constructor is private, so std::make_unique cannot reach it. The pointer owns the object
    // already when connecting throws.
    std::unique_ptr<Connection> connection(new Connection(clock, readTimeout));
    try {
        connection->stream_.connect(host, port);
    } catch (const TcpError& error) {
        if (error.step() == platform::TcpStep::Resolve) {
            throw ConnectionError("cannot resolve " + host, error.errorNumber());
        }
        throw ConnectionError(
            "cannot connect to " + host + ":" + std::to_string(port) + ": " + std::strerror(error.errorNumber()),
            error.errorNumber());
    }
    connection->stream_.setNoDelay();
    return connection;
}

void Connection::readExact(void* buffer, size_t size) {
    // The time-out is for a peer that sends nothing: a read that timed out while
    // bytes kept coming (they wait in the stream) is tried again.
    size_t arrived = stream_.pendingBytes();
    // The deadline restarts only on growth. If a 524288-byte read times out with 300000 bytes
    // waiting, up from 0, it gets a full time-out more; if the count is still 300000 after that,
    // it fails.
    for (;;) {
        try {
            stream_.readExactly(buffer, size, platform::Deadline::after(clock_, readTimeout_));
            return;
        } catch (const TcpError& error) {
            const size_t nowArrived = stream_.pendingBytes();
            if (error.kind() != TcpErrorKind::TimedOut || nowArrived <= arrived) {
                throw readFailure(error);
            }
            arrived = nowArrived;
        }
    }
}

std::string Connection::readBytes(size_t size) {
    // The text grows with the bytes that arrive, so a peer that announces a long
    // text and sends less makes us allocate no more than it sent (plus one piece).
    constexpr size_t kPiece = 64 * 1024;
    std::string bytes;
    // A size of 150000 is read as 65536, 65536 and 18928 bytes. Each piece has its own time-out,
    // and a size of 0 reads nothing.
    while (bytes.size() < size) {
        const size_t filled = bytes.size();
        const size_t piece = std::min(kPiece, size - filled);
        bytes.resize(filled + piece);
        readExact(bytes.data() + filled, piece);
    }
    return bytes;
}

void Connection::write(const void* data, size_t size) {
    // The mutex is recursive because a caller that holds lockWrites() for a header and its data
    // comes through here for each part.
    std::lock_guard guard(writeMutex_);
    try {
        stream_.writeAll(data, size);
    } catch (const TcpError& error) {
        throw writeFailure(error);
    }
}

void Connection::writeWithin(const void* data, size_t size, Clock::Duration limit) {
    std::lock_guard guard(writeMutex_);
    try {
        // The deadline is made once the lock is held, so time spent waiting for another writer
        // does not count towards `limit`.
        stream_.writeAll(data, size, platform::Deadline::after(clock_, limit));
    } catch (const TcpError& error) {
        throw writeFailure(error);
    }
}

bool Connection::waitInput(Clock::Duration limit) {
    try {
        return stream_.waitInput(platform::Deadline::after(clock_, limit));
    } catch (const TcpError& error) {
        throw readFailure(error);
    }
}

}  // namespace rurovaz::tobrel
