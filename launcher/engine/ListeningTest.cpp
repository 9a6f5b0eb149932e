/*
 * Finds out whether the agent can connect to this PC by listening for it and exchanging a token.
 * run calls test on the thread and passes the result to setup_.finished unless a stop came. test
 * first looks for a viewer that is already listening, then opens the port through listen,
 * announces it, accepts one connection, compares the token and echoes it. Socket errors on the way
 * are logged and give false.
 */
#include "launcher/engine/ListeningTest.h"

#include <cerrno>

#include "common/contracts/WindowNames.h"
#include "common/core/Exception.h"
#include "common/core/Log.h"
#include "platform/ipc/WindowTarget.h"
#include "platform/net/TcpListener.h"
#include "platform/net/TcpStream.h"

namespace rurovaz::launcher {
namespace {

using std::chrono::milliseconds;

constexpr milliseconds kAcceptWait{1000};
// The agent sends its token at once; the peer gets 2 ms for each step.
constexpr milliseconds kTokenWait{2};
// The listener hands over a connection only once the agent's first bytes
// have arrived, so the short token wait is not lost to scheduling.
constexpr std::chrono::seconds kDeferAccept{1};

bool daemonRunning() {
    try {
        return platform::findWindowByClass(window_name::kViewerListeningClass).has_value();
    } catch (const Exception& e) {
        Log::write("windows not listed: %s", e.what());
        // Counts as not running, so a listing fault does not prevent the test.
        return false;
    }
}

}  // namespace

ListeningTest::ListeningTest(Setup setup) : setup_(std::move(setup)) {}

ListeningTest::~ListeningTest() { stopAndJoin(); }

void ListeningTest::onStop() { stop_.signal(); }

void ListeningTest::run() {
    const bool passed = test();
    // Checked after the test because a stop can itself make test() return false, which must not
    // reach finished as a real result.
    if (isStopping()) {
        Log::write("listening test stopped");
        return;
    }
    setup_.finished(passed);
}

std::optional<platform::TcpListener> ListeningTest::listen() {
    const auto address = platform::parseIpv4(setup_.listenAddress);
    if (!address) {
        // No socket call has failed at this point, so EINVAL is logged as the error number.
        Log::write("Accept(%d)를 위한 바인딩 실패, Error No = %d \n", static_cast<int>(setup_.port), EINVAL);
        return std::nullopt;
    }
    try {
        std::optional<platform::TcpListener> listener(std::in_place, *address, setup_.port, 5);
        if (!listener->setNoDelay()) {
            Log::write("setsockopt() 에러 %d\n", errno);
            return std::nullopt;
        }
        // A failure here is only logged: the listener still works, but a connection may then be
        // handed over before the token has arrived, and the 2 ms wait starts anyway.
        if (!listener->deferAcceptUntilData(kDeferAccept)) {
            Log::write("accept deferral not set: %d", errno);
        }
        return listener;
    } catch (const platform::TcpError& e) {
        if (e.step() == platform::TcpStep::Listen) {
            Log::write("Listen 실패, Error No = %d \n", e.errorNumber());
        } else {
            Log::write("Accept(%d)를 위한 바인딩 실패, Error No = %d \n", static_cast<int>(setup_.port),
                       e.errorNumber());
        }
        return std::nullopt;
    }
}

bool ListeningTest::test() {
    if (daemonRunning()) {
        Log::write("이미 Viewer Daemon 실행되어 잇음\n");
        return false;
    }
    std::optional<platform::TcpListener> listener = listen();
    if (!listener) {
        return false;
    }

    // Comes after listen() because the agent connects in response; announced earlier, it could
    // find the port still closed.
    setup_.announce();

    platform::TcpStream agent;
    try {
        // The deadline is computed after announce() returns, so time spent announcing does not
        // shorten the agent's second.
        platform::UniqueFd accepted = listener->accept(&stop_, platform::Deadline::after(*setup_.clock, kAcceptWait));
        if (!accepted) {
            Log::write("일정 시간동안 accept 없어서 패스\n");
            return false;
        }
        agent.adopt(std::move(accepted));
    } catch (const platform::TcpError& e) {
        Log::write("select() 에러 %d\n", e.errorNumber());
        return false;
    }
    if (!agent.setNoDelay()) {
        Log::write("setsockopt() 에러 %d\n", errno);
        return false;
    }
    // Sized to the token, so the read asks for exactly that many bytes, 17 for a token of 17
    // characters. A shorter answer never gets as far as the comparison.
    std::string received(setup_.token.size(), '\0');
    try {
        agent.readExactly(received.data(), received.size(), platform::Deadline::after(*setup_.clock, kTokenWait));
    } catch (const platform::TcpError& e) {
        Log::write("recv() 에러(%d) \n", e.errorNumber());
        return false;
    }
    if (received != setup_.token) {
        Log::write("연결은 됫으나 잘못된 데이터가 왔다 %s", received.c_str());
        return false;
    }
    try {
        // The echo gets a new 2 ms deadline, whatever the read has used up.
        agent.writeAll(setup_.token.data(), setup_.token.size(), platform::Deadline::after(*setup_.clock, kTokenWait));
    } catch (const platform::TcpError& e) {
        Log::write("send() 에러(%d) \n", e.errorNumber());
        return false;
    }
    return true;
}

}  // namespace rurovaz::launcher
