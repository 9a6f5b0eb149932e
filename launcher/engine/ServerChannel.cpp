/*
 * Keeps one TCP connection and moves encoded frames out and raw bytes in. A socket is published in
 * socket_ only once it is connected. Senders and receivers copy the descriptor under socketMutex_,
 * then block holding only the lock of their own direction. Closing shuts the socket down to wake
 * them and takes both direction locks before it closes the descriptor, so none of them is left
 * using a number the system may hand out again.
 */
#include "launcher/engine/ServerChannel.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <fcntl.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "common/core/StringStorage.h"

namespace rurovaz::launcher {

// Dotted IPv4 text is converted without a lookup; any other name is resolved for IPv4 only, and
// the first result is taken. The output is written only on success.
bool resolveIpv4(const std::string& host, uint32_t& networkOrderAddress) {
    in_addr address{};
    if (::inet_pton(AF_INET, host.c_str(), &address) == 1) {
        networkOrderAddress = address.s_addr;
        return true;
    }
    if (host.empty()) {
        return false;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) {
        return false;
    }
    networkOrderAddress = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr;
    ::freeaddrinfo(found);
    return true;
}

namespace {

// connect() given at most `limit`: the socket is non-blocking for the connect
// only. Returns 0 or the error number.
int connectWithin(int fd, const sockaddr_in& address, std::chrono::milliseconds limit) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) {
        return errno;
    }
    int error = 0;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        error = errno;
        if (error == EINPROGRESS) {
            pollfd ready{fd, POLLOUT, 0};
            int polled;
            do {
                polled = ::poll(&ready, 1, static_cast<int>(limit.count()));
            } while (polled < 0 && errno == EINTR);
            // POLLOUT tells only that the attempt has ended. SO_ERROR then holds its outcome, 0
            // when connected, and a poll result of 0 means that the limit ran out.
            socklen_t length = sizeof error;
            if (polled == 0) {
                error = ETIMEDOUT;
            } else if (polled < 0) {
                error = errno;
            } else if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) {
                error = errno;
            }
        }
    }
    // send() and receiveExactly() count on a blocking socket, so the old flags come back after
    // success. After a failure the caller closes the descriptor, so they no longer matter.
    if (error == 0 && ::fcntl(fd, F_SETFL, flags) != 0) {
        error = errno;
    }
    return error;
}

}  // namespace

ServerChannel::~ServerChannel() {
    shutdownAndClose();
}

// Drops the present connection first, then resolves and connects. A limit of zero or less means a
// plain blocking connect. Failures throw ConnectError, and the result tells only whether
// TCP_NODELAY could be set.
bool ServerChannel::open(const std::string& host, uint16_t port, std::string_view serverName,
                         std::chrono::milliseconds connectLimit) {
    shutdownAndClose();
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (fd < 0) {
        throw ConnectError("Error creating socket", errno, false);
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    if (!resolveIpv4(host, address.sin_addr.s_addr)) {
        ::close(fd);
        throw ConnectError(StringStorage::format("Failed to get server address (%s).\n", host.c_str()).str(), 0, true);
    }
    const int error = connectLimit.count() > 0 ? connectWithin(fd, address, connectLimit)
                      : ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ? errno
                                                                                                     : 0;
    if (error != 0) {
        ::close(fd);
        throw ConnectError(StringStorage::format("Failed to connect to %.*s %s port %d. (%d)", static_cast<int>(serverName.size()),
                                         serverName.data(), host.c_str(), static_cast<int>(port), error)
                               .str(),
                           error, true);
    }
    const int on = 1;
    const bool noDelay = ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) == 0;
    std::lock_guard<std::mutex> guard(socketMutex_);
    // closeForGood() may have run during the lookup or the connect, when socket_ was still -1 and
    // there was nothing for it to shut down. Testing the flag under the same mutex that guards the
    // store catches that case.
    if (closedForGood_) {
        ::close(fd);
        throw ConnectError("connection stopped", ECANCELED, false);
    }
    socket_ = fd;
    return noDelay;
}

bool ServerChannel::isOpen() const {
    std::lock_guard<std::mutex> guard(socketMutex_);
    return socket_ >= 0;
}

void ServerChannel::send(const CommandBuffer& command) {
    std::lock_guard<std::mutex> sending(sendLock_);
    int fd;
    {
        // Released again before the blocking call, so that shutdownAndClose() can get at the
        // socket; sendLock_, still held, keeps the descriptor from being closed meanwhile.
        std::lock_guard<std::mutex> guard(socketMutex_);
        fd = socket_;
    }
    // Without a socket the command is dropped silently, whereas receiveExactly() throws ENOTCONN.
    if (fd < 0) {
        return;
    }
    const std::string frame = codec_.encode(command);
    size_t sent = 0;
    while (sent < frame.size()) {
        // The system may take only a part: of 100 bytes with 60 taken, the next turn sends 40 from
        // offset 60. MSG_NOSIGNAL turns a broken connection into an error instead of a SIGPIPE
        // signal.
        const ssize_t n = ::send(fd, frame.data() + sent, frame.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) {
            throw SystemError(StringStorage::format("send error = %d", errno).str(), errno);
        }
        sent += static_cast<size_t>(n);
    }
}

void ServerChannel::receiveExactly(std::span<char> out) {
    std::lock_guard<std::mutex> receiving(receiveLock_);
    int fd;
    {
        std::lock_guard<std::mutex> guard(socketMutex_);
        fd = socket_;
    }
    if (fd < 0) {
        throw SystemError(StringStorage::format("recv error = %d", ENOTCONN).str(), ENOTCONN);
    }
    size_t received = 0;
    while (received < out.size()) {
        const ssize_t n = ::recv(fd, out.data() + received, out.size() - received, 0);
        if (n <= 0) {
            // A result of 0 means the stream has ended and leaves errno unset, so it is reported
            // as error 0.
            const int error = n == 0 ? 0 : errno;
            throw SystemError(StringStorage::format("recv error = %d", error).str(), error);
        }
        received += static_cast<size_t>(n);
    }
}

// The length travels lowest byte first: 2C 01 00 00 gives 300. FF FF FF FF gives -1, so the caller
// has to check the range.
int32_t ServerChannel::receiveLength() {
    unsigned char bytes[4];
    receiveExactly(std::span<char>(reinterpret_cast<char*>(bytes), sizeof bytes));
    const uint32_t raw = static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
                         static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
    return static_cast<int32_t>(raw);
}

void ServerChannel::closeForGood() {
    {
        std::lock_guard<std::mutex> guard(socketMutex_);
        // Set before the shutdown, so that an open() under way either sees the flag or has already
        // stored a socket that the call below closes.
        closedForGood_ = true;
    }
    shutdownAndClose();
}

void ServerChannel::shutdownAndClose() {
    {
        std::lock_guard<std::mutex> guard(socketMutex_);
        if (socket_ < 0) {
            return;
        }
        // Wakes a receive or send that blocks on the socket, so that the
        // locks below become free.
        ::shutdown(socket_, SHUT_RDWR);
    }
    // Waits until the woken calls have left. socketMutex_ comes last, the same order as in send()
    // and receiveExactly(), which rules out a deadlock.
    std::scoped_lock both(sendLock_, receiveLock_);
    std::lock_guard<std::mutex> guard(socketMutex_);
    // Tested again because another thread may have closed the socket between the two blocks.
    if (socket_ >= 0) {
        ::close(socket_);
        socket_ = -1;
    }
}

}  // namespace rurovaz::launcher
