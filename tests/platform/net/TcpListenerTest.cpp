/*
 * Tests a listening socket over loopback: a waiting client is accepted and its bytes arrive, and a
 * stop signal ends the wait with an empty descriptor.
 */
#include "platform/net/TcpListener.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "platform/net/Tcp.h"

namespace rurovaz::platform {
namespace {

in_addr loopback() { return *parseIpv4("127.0.0.1"); }

TEST(TcpListenerTest, AcceptGivesTheWaitingConnection) {
    TcpListener listener(loopback(), 0, 4);
    ASSERT_NE(listener.port(), 0);
    // Port 0 let the system choose one. The kernel completes the connection into the backlog, so
    // connecting before accept() does not block.
    UniqueFd client = connectTcp("127.0.0.1", listener.port());
    StopSignal stop;
    UniqueFd accepted = listener.accept(stop);
    ASSERT_TRUE(accepted);
    ASSERT_TRUE(writeAll(client.get(), "hi", 2));
    char received[2];
    ASSERT_TRUE(readExactly(accepted.get(), received, sizeof received));
    EXPECT_EQ(std::string(received, 2), "hi");
}

TEST(TcpListenerTest, AStopFromAnotherThreadEndsTheWaitWithNothing) {
    TcpListener listener(loopback(), 0, 4);
    StopSignal stop;
    auto waiting = std::async(std::launch::async, [&] { return listener.accept(stop); });
    // The signal may come before accept() starts waiting, and must end it then too.
    std::thread([&] { stop.signal(); }).join();
    ASSERT_EQ(waiting.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_FALSE(waiting.get());
}

}  // namespace
}  // namespace rurovaz::platform
