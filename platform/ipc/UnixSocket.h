#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>

#include "common/core/Clock.h"

// Building blocks shared by the pipes, mailslots and window endpoints: owned
// descriptors, a stop signal that wakes every blocking wait, and Unix sockets
// bound to or connected to a path. Every wait is a poll on the socket and the
// stop signal together, so nothing spins and every wait can be ended.
namespace rurovaz::platform {

class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    ~UniqueFd() { reset(); }
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int get() const { return fd_; }
    int release();
    void reset(int fd = -1);
    explicit operator bool() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// Once signalled, stays signalled: every wait that watches it returns at once.
// signal() only writes to an eventfd, so another thread or a signal handler may call it.
class StopSignal {
public:
    StopSignal();

    void signal() noexcept;
    bool isSignalled() const;
    int fd() const { return fd_.get(); }

private:
    UniqueFd fd_;
};

// A point on a clock after which a wait gives up.
struct Deadline {
    Clock* clock;
    Clock::TimePoint at;

    static Deadline after(Clock& clock, Clock::Duration duration) { return {&clock, clock.now() + duration}; }
};

enum class WaitResult { Ready, Stopped, TimedOut };

// Waits until `fd` has one of `events` (POLLIN, POLLOUT), the stop signal is set
// or the deadline has passed (what is ready at that moment still counts). Without
// a deadline the wait has no limit.
WaitResult waitFor(int fd, short events, const StopSignal* stop, const std::optional<Deadline>& deadline);

// A socket bound to a path; the destructor removes the path, unless another
// socket has replaced it there since.
class BoundSocket {
public:
    // `type` is SOCK_STREAM (then also listening) or SOCK_DGRAM. A socket file left
    // by a dead process is replaced; one that a live process serves is refused
    // with IpcError (EADDRINUSE).
    BoundSocket(const std::filesystem::path& path, int type);
    ~BoundSocket();
    BoundSocket(const BoundSocket&) = delete;
    BoundSocket& operator=(const BoundSocket&) = delete;

    int fd() const { return fd_.get(); }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
    UniqueFd fd_;
    dev_t device_ = 0;
    ino_t inode_ = 0;
};

// Connects a socket of `type` to the socket at `path`; IpcError with errno
// (ENOENT: nobody there, ECONNREFUSED: a dead process's file, EACCES) on failure.
// The socket never blocks the caller: every use goes through waitFor().
UniqueFd connectTo(const std::filesystem::path& path, int type);

// Accepts one waiting connection, or returns an empty descriptor when none is there.
UniqueFd acceptFrom(int listeningFd);

// The effective user of the process at the other end of a connected socket.
uid_t peerUid(int fd);

// Sends what the socket takes now without waiting (no SIGPIPE, retried after EINTR)
// and returns how many bytes that was; it stops early when the socket's buffer is
// full. A failure for any other reason sets `error` to its errno.
size_t sendWithoutWaiting(int fd, const void* data, size_t size, int& error);

// Writes all of `data`; throws IpcError on failure, ETIMEDOUT past the deadline and
// ECANCELED when stopped (before or during the write).
void sendAll(int fd, const void* data, size_t size, const StopSignal* stop, const std::optional<Deadline>& deadline);

// What one receive gives, at most `size` bytes; 0 at the end of the stream or once
// stopped, even with data waiting. Throws IpcError on failure and ETIMEDOUT past the deadline.
size_t receiveSome(int fd, void* buffer, size_t size, const StopSignal* stop, const std::optional<Deadline>& deadline);

// Exactly `size` bytes; false when the stream ended (or the wait was stopped) first.
bool receiveExactly(int fd, void* buffer, size_t size, const StopSignal* stop, const std::optional<Deadline>& deadline);

}  // namespace rurovaz::platform
