/*
 * Checks how the launcher picks a way to the agent and how it recognises a reachable one. The
 * first table pairs address facts with the expected route, the second pairs raw bytes with the
 * greeting verdict, and the last cases run the direct test over real loopback sockets. In those,
 * GreetingListener plays the agent on its own thread while a ManualClock stands in for time, so a
 * time-out passes only when a test advances the clock.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <future>
#include <thread>

#include "launcher/engine/ConnectRoute.h"
#include "tests/launcher/LauncherFixture.h"
#include "tests/support/CaseName.h"
#include "tests/support/Eventually.h"
#include "tests/support/Loopback.h"
#include "tests/support/ManualClock.h"

namespace rurovaz::test {
namespace {

using launcher::ConnectMeFacts;
using launcher::ConnectRoute;

struct RouteCase {
    const char* name;
    ConnectMeFacts facts;
    ConnectRoute route;
};

// gtest finds this by argument-dependent lookup and prints the case name in a failure instead of
// the struct's bytes.
void PrintTo(const RouteCase& c, std::ostream* out) { *out << c.name; }

class ConnectRouteTest : public testing::TestWithParam<RouteCase> {};

TEST_P(ConnectRouteTest, RouteFollowsTheAddresses) {
    EXPECT_EQ(launcher::chooseConnectRoute(GetParam().facts), GetParam().route);
}

// local, own outer, behind NAT, agent, agent outer
INSTANTIATE_TEST_SUITE_P(Cases, ConnectRouteTest,
                         testing::Values(RouteCase{"no outer address: try directly",
                                                   {"192.168.0.10", "203.0.113.7", true, "10.0.0.5", std::nullopt},
                                                   ConnectRoute::DirectTest},
                                         RouteCase{
                                             "agent not behind a NAT",
                                             {"192.168.0.10", "203.0.113.7", true, "198.51.100.4", "198.51.100.4"},
                                             ConnectRoute::DirectTest},
                                         RouteCase{"same public address, even behind a NAT",
                                                   {"192.168.0.10", "203.0.113.7", true, "192.168.0.22", "203.0.113.7"},
                                                   ConnectRoute::DirectTest},
                                         RouteCase{"both behind different NATs",
                                                   {"192.168.0.10", "203.0.113.7", true, "10.0.0.5", "198.51.100.4"},
                                                   ConnectRoute::Relay},
                                         RouteCase{"only the agent behind a NAT",
                                                   {"203.0.113.7", "203.0.113.7", false, "10.0.0.5", "198.51.100.4"},
                                                   ConnectRoute::ListeningTest},
                                         RouteCase{"same local address",
                                                   {"192.168.0.10", "203.0.113.7", true, "192.168.0.10", std::nullopt},
                                                   ConnectRoute::Relay},
                                         RouteCase{"same local address behind one public address",
                                                   {"192.168.0.10", "203.0.113.7", true, "192.168.0.10", "203.0.113.7"},
                                                   ConnectRoute::Relay}),
                         NameOfCase());

struct GreetingCase {
    std::string bytes;
    bool greeting;
};

class GreetingTest : public testing::TestWithParam<GreetingCase> {};

// A greeting is 12 bytes: "RFB ", three digits, a dot, three digits and a newline. Most refused
// samples are also 12 bytes long, so length alone cannot decide; "RFB 03.0080\n" fails only
// because its dot is one place too early.
TEST_P(GreetingTest, OnlyAnRfbVersionLineCounts) {
    EXPECT_EQ(launcher::isRfbGreeting(GetParam().bytes), GetParam().greeting);
}

INSTANTIATE_TEST_SUITE_P(Bytes, GreetingTest,
                         testing::Values(GreetingCase{"RFB 003.008\n", true}, GreetingCase{"RFB 004.001\n", true},
                                         GreetingCase{"RFB 003.008\r", false}, GreetingCase{"RFB 03.0080\n", false},
                                         GreetingCase{"rfb 003.008\n", false}, GreetingCase{"RFB 003.00\n", false},
                                         GreetingCase{"RFB 0a3.008\n", false}, GreetingCase{"HTTP/1.1 200", false}),
                         [](const testing::TestParamInfo<GreetingCase>& info) { return caseName(info.param.bytes); });

// A loopback listener that accepts one peer and sends it `greeting` (nothing
// when empty), then keeps the connection until destroyed.
class GreetingListener {
public:
    // The thread starts in the constructor's body, when the listening socket and the other members
    // it uses already exist. The port therefore takes connections as soon as the object is built.
    explicit GreetingListener(std::string greeting) : greeting_(std::move(greeting)) {
        thread_ = std::thread([this] {
            peer_ = ::accept(listener_.socket.get(), nullptr, nullptr);
            if (peer_ >= 0 && !greeting_.empty()) {
                [[maybe_unused]] const ssize_t n = ::send(peer_, greeting_.data(), greeting_.size(), MSG_NOSIGNAL);
            }
            // Set after the send, so once awaitAccepted returns true the greeting has already been
            // handed to the socket.
            accepted_ = peer_ >= 0;
        });
    }
    // The shutdown wakes an accept that no peer ever answered; without it the join would hang.
    // peer_ is a plain int written by the thread, so it is read only after the join.
    ~GreetingListener() {
        ::shutdown(listener_.socket.get(), SHUT_RDWR);
        thread_.join();
        if (peer_ >= 0) {
            ::close(peer_);
        }
    }
    uint16_t port() const { return listener_.port; }
    bool awaitAccepted() const {
        return eventually([this] { return accepted_.load(); });
    }

private:
    std::string greeting_;
    LoopbackListener listener_ = listenOnLoopback();
    int peer_ = -1;
    std::atomic<bool> accepted_{false};
    std::thread thread_;
};

// `silentAfterIt` must be true wherever the bytes sent leave the verdict open, as with "RFB 003",
// 7 of 12 bytes. Nothing else advances the clock, so such a case would otherwise wait at get().
struct DirectCase {
    const char* name;
    const char* greeting;
    bool passed;
    bool silentAfterIt;  // the peer then says nothing more: only the greeting time-out ends the test
};

void PrintTo(const DirectCase& c, std::ostream* out) { *out << c.name; }

class DirectTest : public testing::TestWithParam<DirectCase> {};

TEST_P(DirectTest, PassesOnlyOnAnRfbGreeting) {
    GreetingListener agent(GetParam().greeting);
    ManualClock clock;
    // The call blocks, so it runs on a thread of its own. The future is declared after the
    // listener and the clock and is thus destroyed first; a future from std::async waits for its
    // task, which keeps both alive for as long as the call uses them.
    auto passed =
        std::async(std::launch::async, [&] { return launcher::directTest("127.0.0.1", agent.port(), clock); });
    if (GetParam().silentAfterIt) {
        ASSERT_TRUE(agent.awaitAccepted());
        // Connected: from here only the greeting wait runs on the clock; move it
        // on until that wait has passed, whenever the test thread gets there.
        ASSERT_TRUE(eventually([&] {
            // One advance might come before the call has begun its wait, so the clock moves a
            // second per round until the result is there. The zero wait only polls.
            clock.advance(std::chrono::milliseconds(1000));
            return passed.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready;
        }));
    }
    // For peers that are not silent the clock has not moved at all, so this verdict comes from the
    // bytes received and not from a time-out.
    EXPECT_EQ(passed.get(), GetParam().passed);
}

INSTANTIATE_TEST_SUITE_P(Peers, DirectTest,
                         testing::Values(DirectCase{"greeting", "RFB 003.008\n", true, false},
                                         DirectCase{"other server", "SSH-2.0-OpenSSH\r\n", false, false},
                                         DirectCase{"silence", "", false, true},
                                         DirectCase{"half a greeting", "RFB 003", false, true}),
                         [](const testing::TestParamInfo<DirectCase>& info) { return caseName(info.param.name); });

// The clock stands still here, so the failure has to come from the refused connection itself.
TEST(DirectTestRefused, NobodyListeningFails) {
    ManualClock clock;
    EXPECT_FALSE(launcher::directTest("127.0.0.1", freeLoopbackPort(), clock));
}

}  // namespace
}  // namespace rurovaz::test
