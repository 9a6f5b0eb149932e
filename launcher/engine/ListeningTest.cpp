#include "launcher/engine/ListeningTest.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "common/contracts/WindowNames.h"
#include "common/core/Exception.h"
#include "common/core/Log.h"
#include "platform/ipc/WindowTarget.h"

namespace rurovaz::launcher {
namespace {

constexpr int kAcceptWaitMs = 1000;
// The agent sends its token at once; the peer gets 2 ms for each step.
constexpr timeval kTokenWait{0, 2000};
// The listener hands over a connection only once the agent's first bytes
// have arrived, so the short token wait is not lost to scheduling.
constexpr int kDeferAcceptSeconds = 1;

class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) {
            ::shutdown(fd_, SHUT_RDWR);
            ::close(fd_);
        }
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

}  // namespace

ListeningTest::ListeningTest(Setup setup) : setup_(std::move(setup)) {}

ListeningTest::~ListeningTest() { stopAndJoin(); }

void ListeningTest::run() { setup_.finished(test()); }

bool ListeningTest::test() {
    bool daemonRunning = false;
    try {
        daemonRunning = platform::findWindowByClass(window_name::kViewerListeningClass).has_value();
    } catch (const Exception& e) {
        Log::write("windows not listed: %s", e.what());
    }
    if (daemonRunning) {
        Log::write("이미 Viewer Daemon 실행되어 잇음\n");
        return false;
    }
    Fd listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP));
    const int on = 1;
    if (listener.get() < 0 || ::setsockopt(listener.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
        ::setsockopt(listener.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) != 0) {
        return false;
    }
    ::setsockopt(listener.get(), IPPROTO_TCP, TCP_DEFER_ACCEPT, &kDeferAcceptSeconds, sizeof kDeferAcceptSeconds);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(setup_.port);
    if (::inet_pton(AF_INET, setup_.listenAddress.c_str(), &address.sin_addr) != 1 ||
        ::bind(listener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        Log::write("Accept(%d)를 위한 바인딩 실패, Error No = %d \n", static_cast<int>(setup_.port), errno);
        return false;
    }
    if (::listen(listener.get(), 5) != 0) {
        Log::write("Listen 실패, Error No = %d \n", errno);
        return false;
    }

    setup_.announce();

    pollfd waiting{listener.get(), POLLIN, 0};
    const int ready = ::poll(&waiting, 1, kAcceptWaitMs);
    if (ready == 0) {
        Log::write("일정 시간동안 accept 없어서 패스\n");
        return false;
    }
    if (ready < 0) {
        Log::write("select() 에러 %d\n", errno);
        return false;
    }
    Fd agent(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (agent.get() < 0) {
        Log::write("select() 에러 %d\n", errno);
        return false;
    }
    if (::setsockopt(agent.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) != 0 ||
        ::setsockopt(agent.get(), SOL_SOCKET, SO_RCVTIMEO, &kTokenWait, sizeof kTokenWait) != 0 ||
        ::setsockopt(agent.get(), SOL_SOCKET, SO_SNDTIMEO, &kTokenWait, sizeof kTokenWait) != 0) {
        Log::write("setsockopt() 에러 %d\n", errno);
        return false;
    }
    char received[17] = {};
    const ssize_t n = ::recv(agent.get(), received, sizeof received, 0);
    if (n < 0) {
        Log::write("recv() 에러(%d) \n", errno);
        return false;
    }
    const std::string_view data(received, static_cast<size_t>(n));
    if (data != setup_.token) {
        Log::write("연결은 됫으나 잘못된 데이터가 왔다 %.*s", static_cast<int>(data.size()), data.data());
        return false;
    }
    if (::send(agent.get(), setup_.token.data(), setup_.token.size(), MSG_NOSIGNAL) !=
        static_cast<ssize_t>(setup_.token.size())) {
        Log::write("send() 에러(%d) \n", errno);
        return false;
    }
    return true;
}

}  // namespace rurovaz::launcher
