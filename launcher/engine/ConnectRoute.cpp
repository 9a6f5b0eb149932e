#include "launcher/engine/ConnectRoute.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "common/core/Log.h"
#include "platform/net/Tcp.h"

namespace rurovaz::launcher {
namespace {

constexpr size_t kGreetingLength = 12;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Closes the socket however the test ends.
class SocketGuard {
public:
    explicit SocketGuard(int fd) : fd_(fd) {}
    ~SocketGuard() {
        if (fd_ >= 0) {
            ::shutdown(fd_, SHUT_RDWR);
            ::close(fd_);
        }
    }
    int fd() const { return fd_; }

private:
    int fd_;
};

bool setBlocking(int fd, bool blocking) {
    const int flags = ::fcntl(fd, F_GETFL);
    return flags >= 0 && ::fcntl(fd, F_SETFL, blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK)) == 0;
}

}  // namespace

ConnectRoute chooseConnectRoute(const ConnectMeFacts& facts) {
    bool directPossible = true;
    if (facts.agentOuterAddress) {
        const std::string& agentOuter = *facts.agentOuterAddress;
        Log::write("QORA 서버 외부 IP = %s", agentOuter.c_str());
        if (facts.agentAddress != agentOuter) {
            if (agentOuter == facts.ownOuterAddress) {
                Log::write("뷰어와 서버가 서로 같은 방화벽 안에 있어서 직접접속 테스트.\n");
            } else if (facts.behindNat) {
                return ConnectRoute::Relay;
            } else {
                directPossible = false;
            }
        }
    }
    if (facts.agentAddress == facts.localAddress) {
        Log::write("서로 ip가 같아서 경유접속한다.\n");
        return ConnectRoute::Relay;
    }
    return directPossible ? ConnectRoute::DirectTest : ConnectRoute::ListeningTest;
}

bool isRfbGreeting(std::string_view b) {
    return b.size() == kGreetingLength && b.substr(0, 4) == "RFB " && isDigit(b[4]) && isDigit(b[5]) && isDigit(b[6]) &&
           b[7] == '.' && isDigit(b[8]) && isDigit(b[9]) && isDigit(b[10]) && b[11] == '\n';
}

bool directTest(const std::string& address, uint16_t port, Clock& clock) {
    SocketGuard socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP));
    const int fd = socket.fd();
    const int on = 1;
    if (fd < 0 || ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) != 0 || !setBlocking(fd, false)) {
        return false;
    }
    const auto host = platform::lookupIpv4(address);
    if (!host) {
        return false;
    }
    const sockaddr_in target = platform::ipv4Endpoint(*host, port);
    const bool connectedAtOnce = ::connect(fd, reinterpret_cast<const sockaddr*>(&target), sizeof target) == 0;
    if (!connectedAtOnce && errno != EINPROGRESS && errno != EWOULDBLOCK) {
        Log::write("Error = %d", errno);
        return false;
    }
    clock.sleepFor(std::chrono::milliseconds(100));
    if (!connectedAtOnce) {
        pollfd ready{fd, POLLIN | POLLOUT, 0};
        if (::poll(&ready, 1, 1000) != 1) {
            return false;
        }
        int error = 0;
        socklen_t length = sizeof error;
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) {
            return false;
        }
    }
    if (!setBlocking(fd, true)) {
        return false;
    }
    const timeval limit{1, 0};
    if (::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit) != 0) {
        return false;
    }
    char greeting[kGreetingLength];
    const ssize_t n = ::recv(fd, greeting, sizeof greeting, 0);
    return n > 0 && isRfbGreeting(std::string_view(greeting, static_cast<size_t>(n)));
}

}  // namespace rurovaz::launcher
