/*
 * Wraps the IPv4 socket calls so that connection setup fails with a TcpError naming the step,
 * while the read and write loops return an IoResult. The connectTcp overloads lead into one
 * another: a host name is resolved to an endpoint, a time limit becomes a deadline, and the last
 * one creates the socket and connects it. A new descriptor is held by a UniqueFd from the start,
 * so an exception on the way closes it.
 */
#include "platform/net/Tcp.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>

namespace rurovaz::platform {
namespace {

// SOCK_CLOEXEC keeps the descriptor from leaking into programs this process starts.
UniqueFd newTcpSocket() {
    UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP));
    if (!fd) {
        throw TcpError(TcpStep::Socket, "cannot create a TCP socket", errno);
    }
    return fd;
}

// The socket is non-blocking for the connect only.
void connectSocket(int fd, const sockaddr_in& target, const StopSignal* stop, const std::optional<Deadline>& deadline) {
    // The original flags are kept for the end. They are put back only on success; after an
    // exception connectTcp's UniqueFd closes the socket anyway.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) {
        throw TcpError(TcpStep::Connect, "cannot connect", errno);
    }
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0) {
        // EINPROGRESS is the normal answer of a non-blocking connect. A connect that succeeds at
        // once skips the wait altogether.
        if (errno != EINPROGRESS) {
            throw TcpError(TcpStep::Connect, "cannot connect", errno);
        }
        WaitResult waited;
        try {
            waited = waitFor(fd, POLLOUT, stop, deadline);
        } catch (const SystemError& error) {
            // Rethrown as a TcpError with the same errno, so that callers see the Connect step
            // here too.
            throw TcpError(TcpStep::Connect, "cannot connect", error.errorNumber());
        }
        if (waited == WaitResult::Stopped) {
            throw TcpError(TcpStep::Connect, "connect aborted", ECANCELED, TcpErrorKind::Aborted);
        }
        if (waited == WaitResult::TimedOut) {
            throw TcpError(TcpStep::Connect, "connect timed out", ETIMEDOUT, TcpErrorKind::TimedOut);
        }
        // A socket becomes writable when the connect fails as well as when it succeeds; SO_ERROR
        // tells which, for example ECONNREFUSED or 0.
        int error = 0;
        socklen_t length = sizeof error;
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) {
            error = errno;
        }
        if (error != 0) {
            throw TcpError(TcpStep::Connect, "cannot connect", error);
        }
    }
    if (::fcntl(fd, F_SETFL, flags) != 0) {
        throw TcpError(TcpStep::Connect, "cannot connect", errno);
    }
}

}  // namespace

std::optional<in_addr> parseIpv4(const std::string& address) {
    in_addr parsed{};
    if (::inet_pton(AF_INET, address.c_str(), &parsed) != 1) {
        return std::nullopt;
    }
    return parsed;
}

std::optional<in_addr> lookupIpv4(const std::string& host) {
    if (const auto dotted = parseIpv4(host)) {
        return dotted;
    }
    if (host.empty()) {
        return std::nullopt;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // Naming one socket type keeps getaddrinfo from listing an address once per type. AF_INET
    // above is what makes the cast to sockaddr_in below valid.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) {
        return std::nullopt;
    }
    // Copied out first, since freeaddrinfo releases the whole list.
    const in_addr address = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
    ::freeaddrinfo(found);
    return address;
}

// The port is given in host order and swapped here, while the address has to be in network order
// already, as parseIpv4 and lookupIpv4 return it.
sockaddr_in ipv4Endpoint(in_addr address, uint16_t port) {
    sockaddr_in endpoint{};
    endpoint.sin_family = AF_INET;
    endpoint.sin_port = htons(port);
    endpoint.sin_addr = address;
    return endpoint;
}

UniqueFd connectTcp(const sockaddr_in& target, std::optional<std::chrono::milliseconds> limit) {
    std::optional<Deadline> deadline;
    if (limit) {
        deadline = Deadline::after(Clock::system(), *limit);
    }
    return connectTcp(target, nullptr, deadline);
}

UniqueFd connectTcp(const sockaddr_in& target, const StopSignal* stop, const std::optional<Deadline>& deadline) {
    UniqueFd fd = newTcpSocket();
    connectSocket(fd.get(), target, stop, deadline);
    return fd;
}

// The limit starts to count once the name is resolved, so the time of the lookup comes on top of
// it.
UniqueFd connectTcp(const std::string& host, uint16_t port, std::optional<std::chrono::milliseconds> limit) {
    const auto address = lookupIpv4(host);
    if (!address) {
        throw TcpError(TcpStep::Resolve, "cannot resolve " + host, EHOSTUNREACH);
    }
    return connectTcp(ipv4Endpoint(*address, port), limit);
}

UniqueFd listenTcp(in_addr address, uint16_t port, int backlog) {
    UniqueFd fd = newTcpSocket();
    // Has to be set before bind to count: it lets a restarted listener take its port while old
    // connections still sit in TIME_WAIT.
    const int on = 1;
    ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    const sockaddr_in local = ipv4Endpoint(address, port);
    if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        throw TcpError(TcpStep::Bind, "cannot bind", errno);
    }
    if (::listen(fd.get(), backlog) != 0) {
        throw TcpError(TcpStep::Listen, "cannot listen", errno);
    }
    return fd;
}

uint16_t localPort(int fd) {
    sockaddr_in local{};
    socklen_t length = sizeof local;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0 || local.sin_family != AF_INET) {
        return 0;
    }
    return ntohs(local.sin_port);
}

// ECONNABORTED means that one waiting client gave up, which says nothing about the listening
// socket, so the next one is taken.
UniqueFd acceptTcp(int listeningFd) {
    for (;;) {
        UniqueFd fd(::accept4(listeningFd, nullptr, nullptr, SOCK_CLOEXEC));
        if (fd || (errno != EINTR && errno != ECONNABORTED)) {
            return fd;
        }
    }
}

bool setNoDelay(int fd) {
    const int on = 1;
    return ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) == 0;
}

// recv may return less than asked for: 10 bytes can come as 4 and then 6. If the peer closes after
// the 4, the result is incomplete with error 0, and the buffer holds those 4 bytes. A size of 0 is
// complete without any read.
IoResult readExactly(int fd, void* buffer, size_t size) {
    auto* out = static_cast<char*>(buffer);
    size_t got = 0;
    while (got < size) {
        const ssize_t n = ::recv(fd, out + got, size - got, 0);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return {false, n == 0 ? 0 : errno};
        }
        got += static_cast<size_t>(n);
    }
    return {true, 0};
}

// Complete means that the kernel has taken all the bytes, not that the peer has received them.
// MSG_NOSIGNAL turns a closed connection into an EPIPE result.
IoResult writeAll(int fd, const void* data, size_t size) {
    const auto* in = static_cast<const char*>(data);
    size_t sent = 0;
    while (sent < size) {
        const ssize_t n = ::send(fd, in + sent, size - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return {false, n == 0 ? 0 : errno};
        }
        sent += static_cast<size_t>(n);
    }
    return {true, 0};
}

}  // namespace rurovaz::platform
