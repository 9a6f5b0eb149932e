#include "platform/net/TcpListener.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <future>

#include "tests/support/Eventually.h"
#include "tests/support/ManualClock.h"

namespace rurovaz::platform {
namespace {

using namespace std::chrono_literals;

in_addr loopback() {
    in_addr address{};
    address.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

TEST(TcpListenerTest, HandsOverAConnectionThatArrivesBeforeTheDeadline) {
    TcpListener listener(loopback(), 0, 1);
    ASSERT_NE(listener.port(), 0);
    ManualClock clock;
    UniqueFd peer = connectTcp("127.0.0.1", listener.port());
    const UniqueFd accepted = listener.accept(nullptr, Deadline::after(clock, 1s));
    ASSERT_TRUE(accepted);
    // The two ends are one connection.
    ASSERT_TRUE(writeAll(peer.get(), "x", 1));
    char received = 0;
    ASSERT_TRUE(readExactly(accepted.get(), &received, 1));
    EXPECT_EQ(received, 'x');
}

TEST(TcpListenerTest, NobodyBeforeTheDeadlineOnTheClockIsNoConnection) {
    TcpListener listener(loopback(), 0, 1);
    ManualClock clock;
    auto accepted =
        std::async(std::launch::async, [&] { return listener.accept(nullptr, Deadline::after(clock, 1s)); });
    EXPECT_EQ(accepted.wait_for(20ms), std::future_status::timeout) << "the clock has not moved";
    clock.advance(1s);
    EXPECT_FALSE(accepted.get());
}

TEST(TcpListenerTest, StopEndsTheWaitAtOnce) {
    TcpListener listener(loopback(), 0, 1);
    StopSignal stop;
    auto accepted = std::async(std::launch::async, [&] { return listener.accept(&stop, std::nullopt); });
    stop.signal();
    EXPECT_FALSE(accepted.get());
}

TEST(TcpListenerTest, APortInUseIsABindError) {
    TcpListener first(loopback(), 0, 1);
    try {
        TcpListener second(loopback(), first.port(), 1);
        FAIL() << "a second listener on one port";
    } catch (const TcpError& error) {
        EXPECT_EQ(error.step(), TcpStep::Bind);
        EXPECT_EQ(error.errorNumber(), EADDRINUSE);
    }
}

}  // namespace
}  // namespace rurovaz::platform
