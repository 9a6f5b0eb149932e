/*
 * Joins TCP connections in pairs and passes their bytes across. One thread accepts, and a worker
 * per connection reads the fixed-size hand-shake. The first worker with a given kind and id leaves
 * its socket in waiting_ and ends; the second takes it out and pumps for both. The threads share
 * the socket lists, the pair count and the stopping flag under mutex_. stop() shuts the sockets
 * down to wake blocked threads and then joins them.
 */
#include "tools/relay/RelayServer.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include "common/core/Exception.h"
#include "common/core/Log.h"
#include "platform/net/Tcp.h"

namespace rurovaz::relay {
namespace {

// The letter goes in front of the id in the waiting key, so equal ids of different kinds are not
// joined.
std::string kindName(HandshakeKind kind) {
    switch (kind) {
        case HandshakeKind::KindV:
            return "V";
        case HandshakeKind::KindS:
            return "S";
        default:
            return "D";
    }
}

}  // namespace

std::optional<Handshake> parseHandshake(const std::string& bytes, const RelayMarkers& markers) {
    if (bytes.size() != kHandshakeSize) {
        return std::nullopt;
    }
    const size_t startSize = markers.start.size();
    const size_t idSize = 11;
    // The second comparison runs to the end of the bytes, so start marker, 11 characters of id and
    // end marker have to fill the hand-shake exactly.
    if (bytes.compare(0, startSize, markers.start) == 0 &&
        bytes.compare(startSize + idSize, std::string::npos, markers.end) == 0) {
        return Handshake{HandshakeKind::Default, bytes.substr(startSize, idSize)};
    }
    // The V and S forms close with no more than the first 19 characters of the long end marker.
    const std::string shortEnd = markers.longEnd().substr(0, 19);
    for (const auto& [marker, kind] :
         {std::pair{markers.startV, HandshakeKind::KindV}, std::pair{markers.startS, HandshakeKind::KindS}}) {
        if (bytes.compare(0, marker.size(), marker) == 0 &&
            bytes.compare(marker.size() + idSize, std::string::npos, shortEnd) == 0) {
            return Handshake{kind, bytes.substr(marker.size(), idSize)};
        }
    }
    return std::nullopt;
}

RelayServer::RelayServer(RelayMarkers markers, uint16_t port, const std::string& bindAddress)
    : markers_(std::move(markers)) {
    const auto address = platform::parseIpv4(bindAddress);
    if (!address) {
        throw Exception("relay: not an IPv4 address: " + bindAddress);
    }
    try {
        listenFd_ = platform::listenTcp(*address, port, 16).release();
    } catch (const platform::TcpError& error) {
        if (error.step() == platform::TcpStep::Socket) {
            throw SystemError("relay: cannot create a socket", error.errorNumber());
        }
        throw SystemError("relay: cannot listen on port " + std::to_string(port), error.errorNumber());
    }
    // Asked from the socket, because with port 0 the system picks the number.
    port_ = platform::localPort(listenFd_);
    // Started last: the thread needs the listening socket, and an exception further up leaves no
    // thread to join.
    acceptor_ = std::thread(&RelayServer::acceptLoop, this);
}

RelayServer::~RelayServer() { stop(); }

int RelayServer::pairCount() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return pairs_;
}

void RelayServer::stop() {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        // Makes a second call harmless, such as the destructor's after an explicit stop().
        if (stopping_) {
            return;
        }
        stopping_ = true;
        // Shut down, not closed: that wakes a worker blocked on the socket while the descriptor
        // number stays taken and cannot pass to a new connection.
        for (int fd : open_) {
            ::shutdown(fd, SHUT_RDWR);
        }
    }
    ::shutdown(listenFd_, SHUT_RDWR);
    // Once the acceptor has ended no worker can be added, so the swap below gets all of them.
    acceptor_.join();
    std::vector<std::thread> workers;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        // Taken out under the lock but joined without it, because workers need mutex_ to finish.
        workers.swap(workers_);
    }
    for (std::thread& worker : workers) {
        worker.join();
    }
    ::close(listenFd_);
}

void RelayServer::acceptLoop() {
    for (;;) {
        const int fd = platform::acceptTcp(listenFd_).release();
        if (fd < 0) {
            return;
        }
        std::lock_guard<std::mutex> guard(mutex_);
        // A connection accepted while stop() was at work missed the shutdown loop there, so it is
        // closed here.
        if (stopping_) {
            ::close(fd);
            return;
        }
        // Listed under the same lock as the check above: either stop() finds the socket in open_
        // or this loop sees stopping_.
        open_.push_back(fd);
        workers_.emplace_back(&RelayServer::serve, this, fd);
    }
}

void RelayServer::serve(int fd) {
    std::array<char, kHandshakeSize> buffer{};
    const bool complete = platform::readExactly(fd, buffer.data(), buffer.size()).complete;
    const std::optional<Handshake> handshake =
        complete ? parseHandshake(std::string(buffer.data(), buffer.size()), markers_) : std::nullopt;
    int partner = -1;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        if (!handshake || stopping_) {
            // A peer that leaves before sending a whole hand-shake is dropped without a log line.
            if (complete) {
                Log::write("relay: connection without a valid hand-shake closed");
            }
            open_.erase(std::remove(open_.begin(), open_.end(), fd), open_.end());
            ::close(fd);
            return;
        }
        const std::string key = kindName(handshake->kind) + handshake->id;
        const auto found = waiting_.find(key);
        if (found == waiting_.end()) {
            waiting_[key] = fd;  // the partner's worker will pump for both
            Log::write("relay: %s waits for its partner", key.c_str());
            return;
        }
        partner = found->second;
        // Frees the key, so a third connection with the same id waits for a partner of its own.
        waiting_.erase(found);
        ++pairs_;
        Log::write("relay: %s joined", key.c_str());
    }
    // Runs without the lock, since a session may last long and other workers and stop() need the
    // mutex.
    pump(fd, partner);
    std::lock_guard<std::mutex> guard(mutex_);
    open_.erase(std::remove_if(open_.begin(), open_.end(), [&](int open) { return open == fd || open == partner; }),
                open_.end());
    ::close(fd);
    ::close(partner);
}

// Copies both ways until either side ends; then ends the other side too.
void RelayServer::pump(int first, int second) {
    std::array<pollfd, 2> fds{pollfd{first, POLLIN, 0}, pollfd{second, POLLIN, 0}};
    std::array<char, 16384> buffer{};
    for (;;) {
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        bool ended = false;
        for (size_t i = 0; i < fds.size() && !ended; ++i) {
            // poll reports POLLHUP and POLLERR unasked; the recv below then delivers what is left,
            // or the end or error that stops the loop.
            if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) {
                continue;
            }
            const ssize_t n = ::recv(fds[i].fd, buffer.data(), buffer.size(), 0);
            // The test for n <= 0 comes first, so the cast sees only positive counts; 1 - i is the
            // opposite side.
            if (n <= 0 || !platform::writeAll(fds[1 - i].fd, buffer.data(), static_cast<size_t>(n))) {
                ended = true;
            }
        }
        if (ended) {
            break;
        }
    }
    ::shutdown(first, SHUT_RDWR);
    ::shutdown(second, SHUT_RDWR);
}

}  // namespace rurovaz::relay
