/*
 * Reads, writes and waits on one socket, with an optional deadline and an abort that other threads
 * can raise. Small reads are copied out of a buffer that is refilled by larger receives; big ones
 * drain that buffer and then receive into the caller's memory. The bytes between readStart_ and
 * readEnd_ have been received but not yet read. When a call cannot go on, waitReady() watches the
 * socket and the stop signal together and turns a stop or a timeout into a TcpError.
 */
#include "platform/net/TcpStream.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace rurovaz::platform {
namespace {

// Large enough that a run of small reads costs one system call.
constexpr size_t kReadBufferSize = 64 * 1024;

const char* nameOf(TcpStep step) {
    switch (step) {
        case TcpStep::Socket:
            return "socket";
        case TcpStep::Resolve:
            return "resolve";
        case TcpStep::Connect:
            return "connect";
        case TcpStep::Bind:
            return "bind";
        case TcpStep::Listen:
            return "listen";
        case TcpStep::Accept:
            return "accept";
        case TcpStep::Read:
            return "read";
        case TcpStep::Write:
            return "write";
        case TcpStep::Wait:
            return "wait";
    }
    return "use";
}

TcpError abortedAt(TcpStep step) {
    return TcpError(step, std::string(nameOf(step)) + " aborted", ECANCELED, TcpErrorKind::Aborted);
}

}  // namespace

TcpStream::TcpStream(UniqueFd socket) : socket_(std::move(socket)), readBuffer_(kReadBufferSize) {}

void TcpStream::connect(const std::string& host, uint16_t port, const std::optional<Deadline>& deadline) {
    const auto address = lookupIpv4(host);
    if (!address) {
        throw TcpError(TcpStep::Resolve, "cannot resolve " + host, EHOSTUNREACH);
    }
    // The lookup is not given the stop signal, so an abort raised while it ran is noticed only
    // here, before a connection is tried.
    if (aborted_.load()) {
        throw abortedAt(TcpStep::Connect);
    }
    adopt(connectTcp(ipv4Endpoint(*address, port), &stop_, deadline));
}

void TcpStream::adopt(UniqueFd socket) {
    // abort() sets its flag before it takes this mutex. Either it then finds the socket stored
    // here and shuts it down, or the flag is already set when it is tested below; without that
    // test, an abort just before the hand-over would leave the new socket open for traffic.
    std::lock_guard guard(socketMutex_);
    if (socket_) {
        throw TcpError(TcpStep::Connect, "the stream is connected already", EISCONN);
    }
    socket_ = std::move(socket);
    if (aborted_.load()) {
        ::shutdown(socket_.get(), SHUT_RDWR);
    }
}

bool TcpStream::setNoDelay() { return platform::setNoDelay(socket_.get()); }

void TcpStream::readExactly(void* buffer, size_t size, const std::optional<Deadline>& deadline) {
    if (aborted_.load()) {
        throw abortedAt(TcpStep::Read);
    }
    requireSocket(TcpStep::Read);
    auto* out = static_cast<uint8_t*>(buffer);
    if (size <= readBuffer_.size()) {
        fill(size, deadline);
        std::memcpy(out, readBuffer_.data() + readStart_, size);
        readStart_ += size;
        return;
    }
    // A big read goes straight into the caller's buffer.
    size_t filled = readEnd_ - readStart_;
    // The request is larger than the whole buffer, so the held bytes fit into `out` and at least
    // one receive must follow.
    std::memcpy(out, readBuffer_.data() + readStart_, filled);
    readStart_ = readEnd_ = 0;
    try {
        while (filled < size) {
            filled += receiveSome(out + filled, size - filled, deadline);
        }
    } catch (const TcpError&) {
        // Nothing is lost: what arrived waits for the next read.
        readBuffer_.resize(std::max(readBuffer_.size(), filled));
        // The bytes taken from the buffer and those received since go back together. If 70000 of
        // 100000 bytes came before a timeout, the buffer grows to 70000 and holds them from its
        // start.
        std::memcpy(readBuffer_.data(), out, filled);
        readEnd_ = filled;
        throw;
    }
}

void TcpStream::fill(size_t size, const std::optional<Deadline>& deadline) {
    if (readEnd_ - readStart_ >= size) {
        return;
    }
    // Moves the unread bytes to the front when the request would run past the end. With 65536
    // bytes of buffer, readStart_ 65000, readEnd_ 65100 and size 1000, the 100 held bytes move to
    // 0 and 65436 bytes become free.
    if (readStart_ + size > readBuffer_.size()) {
        std::memmove(readBuffer_.data(), readBuffer_.data() + readStart_, readEnd_ - readStart_);
        readEnd_ -= readStart_;
        readStart_ = 0;
    }
    while (readEnd_ - readStart_ < size) {
        // Asks for all the free room, not just the missing bytes, so that later reads may find
        // theirs here. The room is never zero: the request fits behind readStart_ and is not yet
        // complete.
        readEnd_ += receiveSome(readBuffer_.data() + readEnd_, readBuffer_.size() - readEnd_, deadline);
    }
}

size_t TcpStream::receiveSome(uint8_t* into, size_t room, const std::optional<Deadline>& deadline) {
    // Without a deadline the receive itself waits: abort() shuts the socket down, which ends it as the stop signal
    // would end a poll, and a wait costs one system call instead of three.
    const int flags = deadline ? MSG_DONTWAIT : 0;
    for (;;) {
        const ssize_t received = ::recv(socket_.get(), into, room, flags);
        if (received > 0) {
            return static_cast<size_t>(received);
        }
        // recv() also returns 0 after abort() has shut the socket down, so the flag separates our
        // own abort from a close by the peer.
        if (received == 0) {
            if (aborted_.load()) {
                throw abortedAt(TcpStep::Read);
            }
            throw TcpError(TcpStep::Read, "connection closed by the peer", 0, TcpErrorKind::PeerClosed);
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            throw failure(TcpStep::Read, errno);
        }
        waitReady(POLLIN, TcpStep::Read, deadline);
    }
}

void TcpStream::writeAll(const void* data, size_t size, const std::optional<Deadline>& deadline) {
    // The mutex is recursive, so a thread that already holds lockWrites() can call this several
    // times for one message.
    std::lock_guard guard(writeMutex_);
    if (aborted_.load()) {
        throw abortedAt(TcpStep::Write);
    }
    requireSocket(TcpStep::Write);
    const auto* bytes = static_cast<const uint8_t*>(data);
    for (;;) {
        int error = 0;
        const size_t sent = sendWithoutWaiting(socket_.get(), bytes, size, error);
        if (error != 0) {
            throw failure(TcpStep::Write, error);
        }
        // A short send without an error is normal: if 4000 of 10000 bytes went out, the next round
        // starts at byte 4000 with 6000 left, once the socket takes more.
        bytes += sent;
        size -= sent;
        if (size == 0) {
            return;
        }
        waitReady(POLLOUT, TcpStep::Write, deadline);
    }
}

bool TcpStream::waitInput(const std::optional<Deadline>& deadline) {
    if (aborted_.load()) {
        return false;
    }
    requireSocket(TcpStep::Wait);
    // A poll sees only what the system still holds, so buffered bytes must be checked first or the
    // wait could block with input at hand.
    if (readStart_ < readEnd_) {
        return true;
    }
    try {
        return waitFor(socket_.get(), POLLIN, &stop_, deadline) == WaitResult::Ready;
    } catch (const SystemError& error) {
        throw failure(TcpStep::Wait, error.errorNumber());
    }
}

size_t TcpStream::pendingBytes() const {
    int waiting = 0;
    // Without a socket, or when the query fails, only the buffered bytes are counted.
    if (!socket_ || ::ioctl(socket_.get(), FIONREAD, &waiting) != 0 || waiting < 0) {
        waiting = 0;
    }
    return readEnd_ - readStart_ + static_cast<size_t>(waiting);
}

void TcpStream::abort() noexcept {
    // The flag is set before anything is woken, so a thread whose wait or receive ends through
    // this call finds it set and reports Aborted.
    aborted_ = true;
    stop_.signal();
    std::lock_guard guard(socketMutex_);
    if (socket_) {
        ::shutdown(socket_.get(), SHUT_RDWR);
    }
}

void TcpStream::waitReady(short events, TcpStep step, const std::optional<Deadline>& deadline) {
    WaitResult waited;
    try {
        waited = waitFor(socket_.get(), events, &stop_, deadline);
    } catch (const SystemError& error) {
        throw failure(step, error.errorNumber());
    }
    switch (waited) {
        case WaitResult::Ready:
            return;
        case WaitResult::Stopped:
            throw abortedAt(step);
        case WaitResult::TimedOut:
            throw TcpError(step, std::string(nameOf(step)) + " timed out", ETIMEDOUT, TcpErrorKind::TimedOut);
    }
}

void TcpStream::requireSocket(TcpStep step) const {
    if (!socket_) {
        throw TcpError(step, std::string(nameOf(step)) + " without a connection", ENOTCONN);
    }
}

TcpError TcpStream::failure(TcpStep step, int errorNumber) const {
    // The shutdown in abort() can surface as an ordinary error such as EPIPE. Asking the flag
    // first keeps that from being reported as a close by the peer.
    if (aborted_.load()) {
        return abortedAt(step);
    }
    const std::string what = std::string(nameOf(step)) + " failed: " + std::strerror(errorNumber);
    if (errorNumber == ECONNRESET || errorNumber == EPIPE) {
        return TcpError(step, what, errorNumber, TcpErrorKind::PeerClosed);
    }
    return TcpError(step, what, errorNumber);
}

}  // namespace rurovaz::platform
