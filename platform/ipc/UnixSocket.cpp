/*
 * Wraps Unix domain sockets for the pipe and mailslot classes. BoundSocket owns the socket file on
 * the serving side, connectTo and acceptFrom give connected descriptors, and sendAll, receiveSome
 * and receiveExactly move the bytes. The sockets are non-blocking, so a transfer tries the call
 * first and turns to waitFor only when the kernel would block. There one poll watches the socket
 * and the stop signal together, and wakes in slices to look at the deadline's clock.
 */
#include "platform/ipc/UnixSocket.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/ipc/IpcError.h"

namespace rurovaz::platform {
namespace {

// A deadline on a test clock only moves when the test advances it, so a wait
// with a deadline wakes at least this often to look at its clock.
constexpr auto kDeadlineSlice = std::chrono::milliseconds(100);

sockaddr_un addressOf(const std::filesystem::path& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string& text = path.native();
    if (text.size() >= sizeof(address.sun_path)) {
        throw IpcError("socket path too long for " + text, ENAMETOOLONG);
    }
    // The address starts zero-filled and the text is shorter than the array, so a terminating NUL
    // follows the copied bytes.
    std::memcpy(address.sun_path, text.data(), text.size());
    return address;
}

UniqueFd newSocket(int type, const std::filesystem::path& path) {
    UniqueFd fd(::socket(AF_UNIX, type | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd) {
        throw IpcError("cannot create a socket for " + path.string(), errno);
    }
    return fd;
}

bool connectSocket(int fd, const sockaddr_un& address) {
    return ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
}

// Whether a live process still serves the socket file at `path`: a dead
// process's file refuses connections. A probe of a live stream server shows up
// there as a client that closes without a word.
bool isServed(const sockaddr_un& address, int type, const std::filesystem::path& path) {
    UniqueFd probe = newSocket(type, path);
    // EAGAIN from a Unix stream connect means that the listener's backlog is full, so there is a
    // live listener.
    if (connectSocket(probe.get(), address) || errno == EAGAIN) {
        return true;
    }
    if (errno == ECONNREFUSED || errno == ENOENT) {
        return false;
    }
    throw IpcError("cannot probe the socket at " + path.string(), errno);
}

int pollTimeout(const std::optional<Deadline>& deadline, bool& expired) {
    expired = false;
    if (!deadline) {
        return -1;
    }
    const Clock::Duration left = deadline->at - deadline->clock->now();
    if (left <= Clock::Duration::zero()) {
        expired = true;
        return 0;
    }
    // Rounding up keeps a remainder below one millisecond from becoming a zero timeout and a busy
    // loop. With 250 ms left, the waits are about 100, 100 and 50 ms.
    const auto slice = std::min<Clock::Duration>(left, kDeadlineSlice);
    return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(slice).count());
}

}  // namespace

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
        reset(other.release());
    }
    return *this;
}

int UniqueFd::release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

void UniqueFd::reset(int fd) {
    if (fd_ >= 0) {
        ::close(fd_);
    }
    fd_ = fd;
}

StopSignal::StopSignal() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (!fd_) {
        throw IpcError("cannot create the stop signal", errno);
    }
}

void StopSignal::signal() noexcept {
    const uint64_t one = 1;
    // Never read, so the counter stays non-zero and the descriptor readable.
    [[maybe_unused]] const ssize_t written = ::write(fd_.get(), &one, sizeof(one));
}

bool StopSignal::isSignalled() const {
    // The zero timeout only looks, and the signal is not consumed, so later waits still see it.
    pollfd entry{fd_.get(), POLLIN, 0};
    return ::poll(&entry, 1, 0) > 0;
}

WaitResult waitFor(int fd, short events, const StopSignal* stop, const std::optional<Deadline>& deadline) {
    for (;;) {
        // poll ignores an entry with a negative descriptor and leaves its revents at 0, so without
        // a stop signal the second entry never fires.
        pollfd entries[2] = {{fd, events, 0}, {stop != nullptr ? stop->fd() : -1, POLLIN, 0}};
        // Past the deadline the poll still looks once, so what is ready counts.
        bool expired = false;
        const int timeout = pollTimeout(deadline, expired);
        const int ready = ::poll(entries, 2, timeout);
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw IpcError("poll failed", errno);
        }
        // Stop is looked at first, so it wins even when the socket is ready too.
        if (entries[1].revents != 0) {
            return WaitResult::Stopped;
        }
        // An error or hang-up counts as ready: the next call on the socket reports it.
        if (entries[0].revents != 0) {
            return WaitResult::Ready;
        }
        // A poll that found nothing may just have reached the end of a slice; only a deadline that
        // had passed before the poll gives TimedOut.
        if (expired) {
            return WaitResult::TimedOut;
        }
    }
}

BoundSocket::BoundSocket(const std::filesystem::path& path, int type) : path_(path) {
    const sockaddr_un address = addressOf(path);
    // Two rounds: the second follows the removal of a dead process's socket file.
    for (int round = 0; round < 2 && !fd_; ++round) {
        UniqueFd fd = newSocket(type, path);
        // bind creates the socket file and fails with EADDRINUSE when the path already exists,
        // even if its process is dead, hence the probe below.
        if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0) {
            fd_ = std::move(fd);
            break;
        }
        if (errno != EADDRINUSE) {
            throw IpcError("cannot bind a socket to " + path.string(), errno);
        }
        if (isServed(address, type, path)) {
            throw IpcError("another process serves " + path.string(), EADDRINUSE);
        }
        if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
            throw IpcError("cannot remove the stale socket " + path.string(), errno);
        }
    }
    // Still empty when a file stood in the way in both rounds.
    if (!fd_) {
        throw IpcError("cannot bind a socket to " + path.string(), EADDRINUSE);
    }
    if (type == SOCK_STREAM && ::listen(fd_.get(), SOMAXCONN) != 0) {
        // unlink may overwrite errno, so it is saved first. The file has to go here because the
        // destructor does not run for an object whose constructor throws.
        const int error = errno;
        ::unlink(path.c_str());
        throw IpcError("cannot listen on " + path.string(), error);
    }
    struct stat status {};
    if (::lstat(path.c_str(), &status) == 0) {
        device_ = status.st_dev;
        inode_ = status.st_ino;
    }
}

BoundSocket::~BoundSocket() {
    struct stat status {};
    // By now the path may hold a socket that another process has put there. Device and inode tell
    // whether the file is still the one bound here; a different one is left alone.
    if (::lstat(path_.c_str(), &status) == 0 && status.st_dev == device_ && status.st_ino == inode_) {
        ::unlink(path_.c_str());
    }
}

UniqueFd connectTo(const std::filesystem::path& path, int type) {
    const sockaddr_un address = addressOf(path);
    UniqueFd fd = newSocket(type, path);
    if (!connectSocket(fd.get(), address)) {
        throw IpcError("cannot connect to " + path.string(), errno);
    }
    return fd;
}

UniqueFd acceptFrom(int listeningFd) {
    // On Linux an accepted socket does not inherit these flags from the listener, so they are set
    // again.
    UniqueFd fd(::accept4(listeningFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
    if (!fd && errno != EAGAIN && errno != EWOULDBLOCK && errno != ECONNABORTED && errno != EINTR) {
        throw IpcError("accept failed", errno);
    }
    return fd;
}

uid_t peerUid(int fd) {
    ucred credentials{};
    socklen_t size = sizeof(credentials);
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) {
        throw IpcError("cannot learn the user of a peer", errno);
    }
    return credentials.uid;
}

// Sends until all is queued or the queue is full. `error` is written only on a real failure, so
// the caller sets it to 0 first; a short count with `error` still 0 means a full queue.
size_t sendWithoutWaiting(int fd, const void* data, size_t size, int& error) {
    const auto* bytes = static_cast<const char*>(data);
    size_t done = 0;
    while (done < size) {
        const ssize_t sent = ::send(fd, bytes + done, size - done, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent >= 0) {
            done += static_cast<size_t>(sent);
        } else if (errno != EINTR) {
            if (errno != EAGAIN && errno != EWOULDBLOCK) {
                error = errno;
            }
            break;
        }
    }
    return done;
}

void sendAll(int fd, const void* data, size_t size, const StopSignal* stop, const std::optional<Deadline>& deadline) {
    // Without this look a stop would go unnoticed for as long as the queue has room.
    if (stop != nullptr && stop->isSignalled()) {
        throw IpcError("send stopped", ECANCELED);
    }
    const auto* bytes = static_cast<const char*>(data);
    for (;;) {
        int error = 0;
        const size_t sent = sendWithoutWaiting(fd, bytes, size, error);
        if (error != 0) {
            throw IpcError("send failed", error);
        }
        // With 100 bytes and room for 60, this moves on by 60, waits for room and sends the other
        // 40. If that wait throws, the 60 are already sent.
        bytes += sent;
        size -= sent;
        if (size == 0) {
            return;
        }
        switch (waitFor(fd, POLLOUT, stop, deadline)) {
            case WaitResult::Ready:
                break;
            case WaitResult::Stopped:
                throw IpcError("send stopped", ECANCELED);
            case WaitResult::TimedOut:
                throw IpcError("send timed out", ETIMEDOUT);
        }
    }
}

size_t receiveSome(int fd, void* buffer, size_t size, const StopSignal* stop, const std::optional<Deadline>& deadline) {
    // Zero can mean an empty buffer, a stop or, from recv on a stream, the peer's end; the caller
    // cannot tell them apart from the result alone.
    if (size == 0 || (stop != nullptr && stop->isSignalled())) {
        return 0;
    }
    for (;;) {
        const ssize_t received = ::recv(fd, buffer, size, MSG_DONTWAIT);
        if (received >= 0) {
            return static_cast<size_t>(received);
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            throw IpcError("receive failed", errno);
        }
        switch (waitFor(fd, POLLIN, stop, deadline)) {
            case WaitResult::Ready:
                break;
            case WaitResult::Stopped:
                return 0;
            case WaitResult::TimedOut:
                throw IpcError("receive timed out", ETIMEDOUT);
        }
    }
}

// The deadline is a point in time, so the pieces share it instead of each starting a new limit. On
// false, part of the data may already be in `buffer`, and its length is not reported. A size of 0
// gives true even after a stop.
bool receiveExactly(int fd, void* buffer, size_t size, const StopSignal* stop,
                    const std::optional<Deadline>& deadline) {
    auto* bytes = static_cast<char*>(buffer);
    while (size > 0) {
        const size_t received = receiveSome(fd, bytes, size, stop, deadline);
        if (received == 0) {
            return false;
        }
        bytes += received;
        size -= received;
    }
    return true;
}

}  // namespace rurovaz::platform
