/*
 * Checks how an order line is read into verb, host and port, and how the listening test is
 * answered over a loopback connection. The parser runs over a table in which a row without a kind
 * must be refused. For the answer, a TokenPeer listens on a thread of its own, takes the token and
 * sends back a chosen reply; only the unchanged token may count as a pass.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <thread>

#include "platform/net/Tcp.h"
#include "tests/support/CaseName.h"
#include "tools/agent-sim/ListeningOrders.h"

namespace rurovaz::test {
namespace {

using agentsim::ListeningOrder;

struct OrderCase {
    std::string name;
    std::string line;
    std::optional<ListeningOrder::Kind> kind;  // nothing: refused
    std::string host;
    uint16_t port = 0;
};

class ListeningOrderTest : public ::testing::TestWithParam<OrderCase> {};

TEST_P(ListeningOrderTest, ReadsTheTwoOrdersAndRefusesTheRest) {
    const OrderCase& c = GetParam();
    const std::optional<ListeningOrder> order = agentsim::parseListeningOrder(c.line);
    // Ends the test on a mismatch, so `*c.kind` below is read only when it holds a value.
    ASSERT_EQ(order.has_value(), c.kind.has_value());
    if (order) {
        EXPECT_EQ(order->kind, *c.kind);
        EXPECT_EQ(order->host, c.host);
        EXPECT_EQ(order->port, c.port);
    }
}

// The refused ports sit at the edges of 16 bits: cut to uint16_t, 65536 would become 0 and -5
// would become 65531, which looks like a real port.
INSTANTIATE_TEST_SUITE_P(
    Lines, ListeningOrderTest,
    ::testing::Values(OrderCase{"test", "test 127.0.0.1 52141", ListeningOrder::Kind::Test, "127.0.0.1", 52141},
                      OrderCase{"dial", "dial 127.0.0.1 1", ListeningOrder::Kind::Dial, "127.0.0.1", 1},
                      OrderCase{"unknown verb", "call 127.0.0.1 52141", std::nullopt, "", 0},
                      OrderCase{"no port", "dial 127.0.0.1", std::nullopt, "", 0},
                      OrderCase{"port zero", "dial 127.0.0.1 0", std::nullopt, "", 0},
                      OrderCase{"port too big", "dial 127.0.0.1 65536", std::nullopt, "", 0},
                      OrderCase{"negative port", "test 127.0.0.1 -5", std::nullopt, "", 0},
                      OrderCase{"extra word", "dial 127.0.0.1 52141 now", std::nullopt, "", 0},
                      OrderCase{"empty", "", std::nullopt, "", 0}),
    NameOfCase{});

// A launcher's side of the listening test that reads the token and answers with `reply`.
class TokenPeer {
public:
    explicit TokenPeer(std::string reply) {
        in_addr loopback{};
        loopback.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 lets the system pick a free one, which port() reads back. Listening starts before
        // the thread does, so the agent can connect as soon as the constructor returns.
        listener_ = platform::listenTcp(loopback, 0, 1);
        thread_ = std::thread([this, reply = std::move(reply)] {
            platform::UniqueFd agent = platform::acceptTcp(listener_.get());
            std::string token(17, '\0');
            if (platform::readExactly(agent.get(), token.data(), token.size())) {
                received_ = token;
                platform::writeAll(agent.get(), reply.data(), reply.size());
            }
        });
    }
    ~TokenPeer() {
        if (thread_.joinable()) {
            thread_.join();
        }
    }

    uint16_t port() const { return platform::localPort(listener_.get()); }
    // What the agent sent, once the peer's exchange is over.
    std::string received() {
        // The join makes `received_` complete before it is read. Call this once, after the agent
        // has connected; the destructor then finds nothing left to join.
        thread_.join();
        return received_;
    }

private:
    platform::UniqueFd listener_;
    std::string received_;
    std::thread thread_;
};

// Seventeen letters, the exact count TokenPeer reads before it replies.
constexpr const char* kToken = "ABCDEFGHIJKLMNOPQ";

TEST(ListeningTestAnswer, PassesOnlyWhenTheTokenComesBack) {
    for (const auto& [reply, passes] :
         std::vector<std::pair<std::string, bool>>{{kToken, true}, {"ABCDEFGHIJKLMNOPX", false}, {"ABC", false}}) {
        SCOPED_TRACE(reply);
        TokenPeer launcher(reply);
        EXPECT_EQ(agentsim::answerListeningTest("127.0.0.1", launcher.port(), kToken), passes);
        EXPECT_EQ(launcher.received(), kToken);
    }
}

}  // namespace
}  // namespace rurovaz::test
