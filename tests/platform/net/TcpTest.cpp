/*
 * Exercises the TCP helpers on real sockets over the loopback interface. The fixture listens on a
 * port the system picks, connects to it and accepts, and its tests then move bytes, close an end
 * or read socket options on that pair. The other tests provoke refused connections, failed lookups
 * and a port clash, and check the step and errno carried by TcpError, or check how host text
 * becomes an IPv4 address.
 */
#include "platform/net/Tcp.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <future>
#include <string>
#include <vector>

namespace rurovaz::platform {
namespace {

// The result is dereferenced without a check, which holds only because the literal is a valid
// dotted address.
in_addr loopback() { return *parseIpv4("127.0.0.1"); }

// A listener on a free loopback port and one accepted connection to it.
class TcpPairTest : public ::testing::Test {
protected:
    // Port 0 makes the kernel choose a free port, so localPort has to fetch the real number before
    // the client can connect. Connecting before accepting works on one thread because the kernel
    // completes the handshake for a listening socket without waiting for accept.
    void SetUp() override {
        listener_ = listenTcp(loopback(), 0, 4);
        port_ = localPort(listener_.get());
        ASSERT_NE(port_, 0);
        client_ = connectTcp("127.0.0.1", port_);
        server_ = acceptTcp(listener_.get());
        ASSERT_TRUE(server_);
    }

    UniqueFd listener_;
    uint16_t port_ = 0;
    UniqueFd client_;
    UniqueFd server_;
};

TEST_F(TcpPairTest, WriteAllAndReadExactlyCarryALargeBufferWhole) {
    // Larger than the socket buffers, so both loops must go round several times.
    std::vector<char> sent(8 * 1024 * 1024);
    // With i * 7 alone the bytes would repeat every 256, and data displaced by 256 would still
    // compare equal. The i / 251 term moves the pattern on by one every 251 bytes: index 250 gives
    // 1750, index 251 gives 1757 + 1 = 1758, each cut to a char.
    for (size_t i = 0; i < sent.size(); ++i) {
        sent[i] = static_cast<char>(i * 7 + i / 251);
    }
    // Writing on this thread would block once the socket buffers are full, since nobody would be
    // reading yet. The lambda borrows sent and client_ by reference; both outlive the task because
    // writer.get() waits for it.
    auto writer = std::async(std::launch::async, [&] { return writeAll(client_.get(), sent.data(), sent.size()); });
    std::vector<char> received(sent.size());
    const IoResult read = readExactly(server_.get(), received.data(), received.size());
    const IoResult written = writer.get();
    EXPECT_TRUE(read.complete);
    EXPECT_TRUE(written.complete);
    EXPECT_EQ(received, sent);
}

TEST_F(TcpPairTest, ReadExactlyReportsAStreamThatEndsEarlyAsIncompleteWithoutError) {
    ASSERT_TRUE(writeAll(client_.get(), "abc", 3));
    client_.reset();
    // One byte larger than what was sent, so the read takes "abc" and then meets the end of the
    // stream. Error 0 tells that end apart from a failed read, and the bytes that did arrive stay
    // in the buffer.
    char buffer[4] = {};
    const IoResult result = readExactly(server_.get(), buffer, sizeof buffer);
    EXPECT_FALSE(result.complete);
    EXPECT_EQ(result.error, 0);
    EXPECT_EQ(std::string(buffer, 3), "abc");
}

TEST_F(TcpPairTest, WriteAllToAClosedPeerFailsWithTheErrnoInsteadOfRaisingSigpipe) {
    server_.reset();
    const std::vector<char> data(1024 * 1024, 'x');
    // Starts out as complete so that the loop is entered; the first failed write ends it.
    IoResult result{true, 0};
    // The first write may still land in the buffer before the reset arrives.
    for (int attempt = 0; attempt < 100 && result.complete; ++attempt) {
        result = writeAll(client_.get(), data.data(), data.size());
    }
    EXPECT_FALSE(result.complete);
    // Either errno may come, depending on whether the write meets the reset itself or a connection
    // already known to be broken. With its default action SIGPIPE would have killed the test
    // program before this line.
    EXPECT_TRUE(result.error == EPIPE || result.error == ECONNRESET) << result.error;
}

TEST_F(TcpPairTest, ConnectWithinALimitGivesABlockingSocket) {
    UniqueFd limited = connectTcp(ipv4Endpoint(loopback(), port_), std::chrono::milliseconds(60000));
    // SetUp already accepted the fixture's own client, so the connection waiting here is the
    // limited one.
    UniqueFd accepted = acceptTcp(listener_.get());
    ASSERT_TRUE(accepted);
    // A connect with a time limit is usually built on a non-blocking socket. Were O_NONBLOCK left
    // set, a later read could fail with EAGAIN whenever the data had not arrived yet.
    EXPECT_EQ(::fcntl(limited.get(), F_GETFL) & O_NONBLOCK, 0);
    ASSERT_TRUE(writeAll(accepted.get(), "ok", 2));
    char reply[2];
    ASSERT_TRUE(readExactly(limited.get(), reply, sizeof reply));
    EXPECT_EQ(std::string(reply, 2), "ok");
}

TEST_F(TcpPairTest, SetNoDelayTurnsNagleOff) {
    ASSERT_TRUE(setNoDelay(client_.get()));
    int value = 0;
    socklen_t length = sizeof value;
    // Asks the kernel for the option instead of relying on the return value of setNoDelay. The
    // check is for non-zero, not for 1.
    ASSERT_EQ(::getsockopt(client_.get(), IPPROTO_TCP, TCP_NODELAY, &value, &length), 0);
    EXPECT_NE(value, 0);
}

TEST_F(TcpPairTest, AcceptOnAShutDownListenerReturnsNothing) {
    ::shutdown(listener_.get(), SHUT_RDWR);
    // The shutdown makes accept fail rather than block, and that failure has to come back as an
    // empty result; an exception would fail the test.
    EXPECT_FALSE(acceptTcp(listener_.get()));
}

TEST(TcpConnectTest, AClosedPortIsAConnectErrorWithTheErrno) {
    uint16_t port = 0;
    {
        // Borrows a free port and gives it up at the end of the block, so that nothing listens on
        // it when the connects below run.
        UniqueFd probe = listenTcp(loopback(), 0, 1);
        port = localPort(probe.get());
    }
    // The first round has no time limit and the second has one; a refusal must be reported alike
    // on both paths.
    for (const std::optional<std::chrono::milliseconds> limit :
         {std::optional<std::chrono::milliseconds>(), std::optional(std::chrono::milliseconds(60000))}) {
        try {
            connectTcp("127.0.0.1", port, limit);
            ADD_FAILURE() << "connected to a closed port";
        } catch (const TcpError& error) {
            EXPECT_EQ(error.step(), TcpStep::Connect);
            EXPECT_EQ(error.errorNumber(), ECONNREFUSED);
        }
    }
}

TEST(TcpConnectTest, AHostThatDoesNotResolveIsAResolveError) {
    try {
        // An empty host gives no address, so the error names the Resolve step, before any
        // connection to port 1.
        connectTcp("", 1);
        FAIL() << "connected without a host";
    } catch (const TcpError& error) {
        EXPECT_EQ(error.step(), TcpStep::Resolve);
        EXPECT_EQ(error.errorNumber(), EHOSTUNREACH);
    }
}

TEST(TcpListenTest, APortAlreadyListenedOnIsABindError) {
    // Has to stay open during the second call, since it is what keeps the port taken.
    UniqueFd first = listenTcp(loopback(), 0, 1);
    try {
        listenTcp(loopback(), localPort(first.get()), 1);
        FAIL() << "two listeners on one port";
    } catch (const TcpError& error) {
        EXPECT_EQ(error.step(), TcpStep::Bind);
        EXPECT_EQ(error.errorNumber(), EADDRINUSE);
    }
}

TEST(TcpAddressTest, LookupTakesDottedAddressesAsTheyStandAndLooksNamesUp) {
    struct Case {
        const char* host;
        const char* expected;  // nullptr: no address
    };
    // Dotted text comes back unchanged, a name is looked up, and an empty host gives no address.
    // The localhost row relies on the machine mapping that name to 127.0.0.1.
    const Case cases[] = {
        {"127.0.0.1", "127.0.0.1"},
        {"10.20.30.40", "10.20.30.40"},
        {"localhost", "127.0.0.1"},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        const auto found = lookupIpv4(c.host);
        if (c.expected == nullptr) {
            EXPECT_FALSE(found) << c.host;
            continue;
        }
        ASSERT_TRUE(found) << c.host;
        char text[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &*found, text, sizeof text);
        EXPECT_STREQ(text, c.expected) << c.host;
    }
}

TEST(TcpAddressTest, ParseAcceptsOnlyDottedIpv4) {
    EXPECT_TRUE(parseIpv4("0.0.0.0"));
    EXPECT_EQ(parseIpv4("192.168.1.2")->s_addr, htonl(0xC0A80102));
    EXPECT_FALSE(parseIpv4("localhost"));
    EXPECT_FALSE(parseIpv4("256.1.1.1"));
    EXPECT_FALSE(parseIpv4("::1"));
    EXPECT_FALSE(parseIpv4(""));
}

}  // namespace
}  // namespace rurovaz::platform
