#pragma once

#include <netinet/in.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "common/core/Exception.h"
#include "platform/ipc/UnixSocket.h"

// IPv4 TCP plumbing shared by the engines and the stand-ins: resolving, connecting,
// listening and the blocking read/write loops. Failures carry the errno and a
// neutral text; each caller words its own message around them.
namespace rurovaz::platform {

// Which call failed, so that a caller can keep distinct messages for each.
enum class TcpStep { Socket, Resolve, Connect, Bind, Listen, Read, Write, Wait };

// How a call failed. errorNumber() goes with each: the system's errno for System,
// 0 (orderly end) or ECONNRESET/EPIPE for PeerClosed, ETIMEDOUT for TimedOut and
// ECANCELED for Aborted.
enum class TcpErrorKind {
    System,      // the system refused (see errorNumber())
    PeerClosed,  // the peer ended or reset the connection
    TimedOut,    // the deadline passed first
    Aborted,     // this side aborted the stream
};

class TcpError : public SystemError {
public:
    TcpError(TcpStep step, const std::string& message, int errorNumber, TcpErrorKind kind = TcpErrorKind::System)
        : SystemError(message, errorNumber), step_(step), kind_(kind) {}

    TcpStep step() const { return step_; }
    TcpErrorKind kind() const { return kind_; }

private:
    TcpStep step_;
    TcpErrorKind kind_;
};

// A dotted IPv4 address as it stands, else the first IPv4 address of the name;
// nothing for an empty host or a name that does not resolve.
std::optional<in_addr> lookupIpv4(const std::string& host);

// A dotted IPv4 address only (no lookup): for addresses to listen on.
std::optional<in_addr> parseIpv4(const std::string& address);

sockaddr_in ipv4Endpoint(in_addr address, uint16_t port);

// A blocking TCP socket connected to `target`; with a limit, a connect that has
// not finished by then fails with ETIMEDOUT. Throws TcpError (Socket or Connect).
UniqueFd connectTcp(const sockaddr_in& target, std::optional<std::chrono::milliseconds> limit = std::nullopt);

// The same, ended early by `stop` (kind Aborted) or by `deadline` (kind TimedOut).
UniqueFd connectTcp(const sockaddr_in& target, const StopSignal* stop, const std::optional<Deadline>& deadline);

// lookupIpv4 + connectTcp; an unknown host is TcpError (Resolve, EHOSTUNREACH).
UniqueFd connectTcp(const std::string& host, uint16_t port,
                    std::optional<std::chrono::milliseconds> limit = std::nullopt);

// A listening socket (SO_REUSEADDR) on `address`:`port`; port 0 takes a free port,
// see localPort(). Throws TcpError (Socket, Bind or Listen).
UniqueFd listenTcp(in_addr address, uint16_t port, int backlog);

// The port a socket is bound to; 0 when the system cannot say.
uint16_t localPort(int fd);

// One connection from a listening socket, blocking; retried after EINTR and
// ECONNABORTED. Empty (errno set) when the listening socket failed or was shut down.
UniqueFd acceptTcp(int listeningFd);

// Turns Nagle's delay off; false (errno set) when the system refused.
bool setNoDelay(int fd);

// How a blocking read or write loop ended. A stream that ended early is
// incomplete with error 0.
struct IoResult {
    bool complete;
    int error;

    explicit operator bool() const { return complete; }
};

// Blocking loops over recv/send, retried after EINTR; sends never raise SIGPIPE.
IoResult readExactly(int fd, void* buffer, size_t size);
IoResult writeAll(int fd, const void* data, size_t size);

}  // namespace rurovaz::platform
