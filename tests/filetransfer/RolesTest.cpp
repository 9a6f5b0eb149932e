/*
 * Plays the far end of a connection byte by byte on loopback sockets while a real TcpClient or
 * TcpServer runs on the near end. Each test compares the exact 16-byte headers and texts on the
 * wire, then the messages that reached the recording window. The engine works on threads of its
 * own, so the tests use bounded waits before they look at results. Bytes have to be taken in the
 * order they were sent: a request left unread would show up in the next comparison.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

#include "filetransfer/engine/TcpClient.h"
#include "filetransfer/engine/TcpServer.h"
#include "filetransfer/engine/WindowMessages.h"
#include "tests/filetransfer/WireBytes.h"
#include "tests/support/Eventually.h"
#include "tests/support/Loopback.h"
#include "tests/support/ManualClock.h"
#include "tests/support/RecordingWindowSink.h"
#include "tests/support/TempDir.h"

namespace rurovaz::tobrel::test {
namespace {

// Bounds waits that are expected to succeed. poll returns as soon as something happens, so the
// full ten seconds pass only in a failing test.
constexpr int kGenerousLimitMs = 10000;

// A raw TCP end on the loopback address that the test drives byte by byte.
class RawSocket {
public:
    // Takes ownership of the descriptor; -1 stands for none and is also what a failed socket or
    // accept call leaves here.
    explicit RawSocket(int fd = -1) : fd_(fd) {}
    ~RawSocket() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    // Leaves -1 behind so that one destructor alone closes the descriptor. Declaring this move
    // also removes the implicit copy, which would close it twice.
    RawSocket(RawSocket&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

    static RawSocket listenOnLoopback(uint16_t& port) {
        ::rurovaz::test::LoopbackListener listener = ::rurovaz::test::listenOnLoopback();
        port = listener.port;
        // release() gives the descriptor up to the new RawSocket, which closes it from here on.
        return RawSocket(listener.socket.release());
    }
    static RawSocket connectToLoopback(uint16_t port) {
        RawSocket socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        // EXPECT, not ASSERT: ASSERT returns without a value and so compiles only in functions
        // that return void.
        EXPECT_EQ(::connect(socket.fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        return socket;
    }
    // The kernel completes loopback connections from the listen queue, so a client constructed
    // before this call has already connected and is simply picked up here.
    RawSocket accept() const { return RawSocket(::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC)); }

    void give(const std::string& bytes) const {
        // MSG_NOSIGNAL turns a write to a closed connection into an ordinary test failure; without
        // it SIGPIPE would kill the whole test process. The ASSERT leaves this method only, not
        // the calling test.
        ASSERT_EQ(::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
    }
    // Loops because TCP may deliver one message in several pieces. The time limit applies to each
    // wait, not to the whole read. On a time-out or an early end it records a failure and returns
    // what came, so the caller's comparison fails as well.
    std::string take(size_t size) const {
        std::string bytes(size, '\0');
        size_t done = 0;
        while (done < size) {
            pollfd entry{fd_, POLLIN, 0};
            if (::poll(&entry, 1, kGenerousLimitMs) != 1) {
                ADD_FAILURE() << "only " << done << " of " << size << " bytes came";
                break;
            }
            const ssize_t got = ::recv(fd_, bytes.data() + done, size - done, 0);
            if (got <= 0) {
                ADD_FAILURE() << "closed after " << done << " of " << size << " bytes";
                break;
            }
            done += static_cast<size_t>(got);
        }
        return bytes.substr(0, done);
    }
    // Also true when the other end has closed, because poll reports an end of stream as readable.
    // It tells that a read would not block, not that data came.
    bool readable(int milliseconds) const {
        pollfd entry{fd_, POLLIN, 0};
        return ::poll(&entry, 1, milliseconds) == 1;
    }
    // True when the other end closed (bounded wait).
    bool awaitClosed() const {
        char byte;
        pollfd entry{fd_, POLLIN, 0};
        // recv gives 0 only at an orderly end. A byte still unread or a reset makes this false, so
        // a test has to take the expected bytes first.
        return ::poll(&entry, 1, kGenerousLimitMs) == 1 && ::recv(fd_, &byte, 1, 0) == 0;
    }
    // Resets the descriptor to -1 so that the destructor does not close it a second time.
    void close() { ::close(std::exchange(fd_, -1)); }

private:
    int fd_;
};

// Each marker uses a letter of its own, so a wrong choice of marker is visible in the handshake
// comparison.
RelayMarkers testMarkers() {
    RelayMarkers markers;
    markers.start = "AAAAAAAAAAAAAAAAAAAA";
    markers.startV = "BBBBBBBBBBBBBBBBBBBBV";
    markers.startS = "CCCCCCCCCCCCCCCCCCCCS";
    markers.end = "ZZZZZZZZZZZZZZZZZZZ!";
    return markers;
}

class TobrelRoles : public ::testing::Test {
protected:
    // googletest builds a new fixture for each test, so a changed setting or a received file does
    // not carry over to the next one.
    TobrelRoles() { settings_.receiveFolder = folder_.path(); }

    rurovaz::test::TempDir folder_;
    rurovaz::test::RecordingWindowSink window_;
    EngineSettings settings_;
};

TEST_F(TobrelRoles, DirectClientAsksForDrivesInVersionTwoAndFollowsAVersionOnePeer) {
    uint16_t port = 0;
    const RawSocket listener = RawSocket::listenOnLoopback(port);
    TcpClient client(window_, ClientRole::Direct, "127.0.0.1", port, settings_);
    ASSERT_TRUE(client.isConnected());
    const RawSocket peer = listener.accept();
    // A direct client asks for the drives by itself on connecting, in version 2 because the peer
    // has not spoken yet.
    EXPECT_EQ(peer.take(16), header(2, 0, 201));

    peer.give(header(1, 1, 201, 0, 3) + asciiLine("/|SYS_DRIVE*"));
    ASSERT_TRUE(window_.awaitMessage(WM_REMOTE_DRIVES, 0));
    EXPECT_EQ(window_.messages().back().recordAs<TextRecord>()->text, "/|SYS_DRIVE*");

    // The answer came in version 1, so from here on the requests have to carry version 1 as well.
    client.remoteGetCurrentFileList("/srv");
    // A version 1 line takes two bytes for each character and four for its end: "/srv" makes 4 * 2
    // + 4 = 12, "/srv/new" makes 8 * 2 + 4 = 20.
    EXPECT_EQ(peer.take(16 + 12), header(1, 0, 102) + asciiLine("/srv"));
    client.remoteMakeFolder("/srv/new");
    EXPECT_EQ(peer.take(16 + 20), header(1, 0, 115) + asciiLine("/srv/new"));
}

TEST_F(TobrelRoles, KeepAliveAfterTwoQuietMinutesAndPongForAPing) {
    ManualClock clock;
    // The clock has to be set before the client is constructed with these settings, and it is
    // declared first so that it outlives the client.
    settings_.clock = &clock;
    uint16_t port = 0;
    const RawSocket listener = RawSocket::listenOnLoopback(port);
    TcpClient client(window_, ClientRole::Direct, "127.0.0.1", port, settings_);
    const RawSocket peer = listener.accept();
    EXPECT_EQ(peer.take(16), header(2, 0, 201));

    // Ping and pong carry 0 in the version field and differ in the last argument, 0 against 1. The
    // same code 9999 under version 1 or 2 is the notice that a side leaves.
    peer.give(header(0, 9999, 0));
    EXPECT_EQ(peer.take(16), header(0, 9999, 1));

    // The client notes the pong's time on its own thread; the first step past two
    // minutes after that note brings the ping.
    std::string ping;
    // A single jump could come before the client has noted the time and would then be lost, so the
    // step is repeated, with 100 ms of real time for the ping to arrive.
    for (int step = 0; step < 100 && ping.empty(); ++step) {
        clock.advance(std::chrono::minutes(2) + std::chrono::seconds(1));
        if (peer.readable(100)) {
            ping = peer.take(16);
        }
    }
    EXPECT_EQ(ping, header(0, 9999, 0));
}

TEST_F(TobrelRoles, RelayHandShakeOfEachKindThenVersionTwoWithTheSpeedLimit) {
    struct Case {
        AppType type;
        std::string handshake;
        int limit;
    };
    // Each handshake is start marker, identifier and end marker, 51 bytes in all: 20 + 11 + 20.
    // The appliance kind has a start marker of 21 and drops the last character of the end marker,
    // 21 + 11 + 19. Lunaro and Qora send the same bytes and differ only in the speed limit.
    const Case cases[] = {
        {AppType::Lunaro,
         "AAAAAAAAAAAAAAAAAAAA"
         "abc@@@@@@@@"
         "ZZZZZZZZZZZZZZZZZZZ!",
         500},
        {AppType::LunaroAppliance,
         "BBBBBBBBBBBBBBBBBBBBV"
         "abc@@@@@@@@"
         "ZZZZZZZZZZZZZZZZZZZ",
         500},
        {AppType::Qora,
         "AAAAAAAAAAAAAAAAAAAA"
         "abc@@@@@@@@"
         "ZZZZZZZZZZZZZZZZZZZ!",
         250},
    };
    for (const Case& c : cases) {
        settings_.appType = c.type;
        uint16_t port = 0;
        const RawSocket listener = RawSocket::listenOnLoopback(port);
        TcpClient client(window_, ClientRole::Relay, "127.0.0.1", port, settings_);
        const RawSocket relay = listener.accept();
        client.relayServerConnect(testMarkers(), "abc@@@@@@@@");
        // These are the first bytes on the connection, which shows that a relay client, unlike a
        // direct one, sends no drive request on connecting.
        EXPECT_EQ(relay.take(51), c.handshake);
        client.remoteGetDrives();
        EXPECT_EQ(relay.take(16), header(2, 0, 201));
        ASSERT_NE(client.protocol(), nullptr);
        EXPECT_EQ(client.protocol()->packetSize(), 4096);
        EXPECT_EQ(client.protocol()->limitSpeedValue(), c.limit);
    }
}

TEST_F(TobrelRoles, ClientTellsTheWindowWhenThePeerGoes) {
    uint16_t port = 0;
    const RawSocket listener = RawSocket::listenOnLoopback(port);
    TcpClient client(window_, ClientRole::Direct, "127.0.0.1", port, settings_);
    RawSocket peer = listener.accept();
    // The drive request may still lie unread here, and Linux then sends a reset instead of an
    // orderly end. The window has to hear of either.
    peer.close();
    EXPECT_TRUE(window_.awaitMessage(WM_PEER_GONE, 0));
}

TEST_F(TobrelRoles, ClientEndsTheConnectionAtOnceOnAHeaderOfAnotherProtocol) {
    uint16_t port = 0;
    const RawSocket listener = RawSocket::listenOnLoopback(port);
    TcpClient client(window_, ClientRole::Direct, "127.0.0.1", port, settings_);
    const RawSocket peer = listener.accept();
    EXPECT_EQ(peer.take(16), header(2, 0, 201));
    // Exactly the 16 bytes of a header, so the client has enough to judge and is not waiting for a
    // remainder.
    peer.give(std::string("HTTP") + std::string(12, '\0'));
    // Without this the asking side would wait for its four-minute read time-out.
    EXPECT_TRUE(window_.awaitMessage(WM_PEER_GONE, 0));
    EXPECT_TRUE(peer.awaitClosed());
}

TEST_F(TobrelRoles, ClientDisconnectSendsTheNoticeAndCloses) {
    uint16_t port = 0;
    const RawSocket listener = RawSocket::listenOnLoopback(port);
    TcpClient client(window_, ClientRole::Direct, "127.0.0.1", port, settings_);
    const RawSocket peer = listener.accept();
    EXPECT_EQ(peer.take(16), header(2, 0, 201));
    peer.give(header(2, 1, 115, 0));  // any first answer chooses version 2
    // The version is chosen on the client's own thread. Without this wait, disconnect() could run
    // before the client knows which version its notice should carry.
    ASSERT_TRUE(window_.awaitMessage(WM_REMOTE_DONE, 115));
    client.disconnect();
    EXPECT_EQ(peer.take(16), header(2, 0, 9999));
    EXPECT_TRUE(peer.awaitClosed());
}

TEST_F(TobrelRoles, ServerRequestsWaitForThePeersFirstPacket) {
    // Atomic because the handler may run on a server thread while the test reads the count;
    // declared before the server so that it outlives it.
    std::atomic<int> failures{0};
    TcpServer server(
        window_, 0, settings_, [&](const std::string&) { ++failures; }, "127.0.0.1");
    server.remoteGetDrives();  // nobody yet: nothing happens
    RawSocket peer = RawSocket::connectToLoopback(server.port());
    ASSERT_TRUE(window_.awaitMessage(WM_PEER_CONNECTED, 0));
    server.remoteGetDrives();  // connected, but the version is unknown: still nothing

    peer.give(header(1, 0, 103) + asciiLine("/no/such") + asciiLine("/no/other"));
    // The first bytes are the answer: no request went out before the first packet.
    EXPECT_EQ(peer.take(16), header(1, 1, 103, 0));
    // The peer's first packet was version 1, so the same call that did nothing twice now sends a
    // version 1 request.
    server.remoteGetDrives();
    EXPECT_EQ(peer.take(16), header(1, 0, 201));

    peer.close();
    EXPECT_TRUE(window_.awaitMessage(WM_PEER_GONE, 0));
    EXPECT_EQ(failures.load(), 1);  // the peer vanished while a header was awaited
    EXPECT_EQ(server.protocol(), nullptr);
}

// A peer that says it leaves and then closes its socket ends the connection without a failure
// (the failure handler ends a server-role module with 1), in both versions.
TEST_F(TobrelRoles, ServerTakesTheDisconnectNoticeAsAnOrderlyEnd) {
    for (const uint16_t version : {uint16_t{1}, uint16_t{2}}) {
        SCOPED_TRACE(version);
        // A recorder for each round, so that the count of two notices below starts from zero for
        // both versions.
        rurovaz::test::RecordingWindowSink window;
        std::atomic<int> failures{0};
        TcpServer server(
            window, 0, settings_, [&](const std::string&) { ++failures; }, "127.0.0.1");
        RawSocket peer = RawSocket::connectToLoopback(server.port());
        peer.give(header(version, 0, 9999));
        EXPECT_TRUE(peer.awaitClosed());
        peer.close();
        // One notice from the command, one from the serving thread as it ends.
        EXPECT_TRUE(rurovaz::test::eventually([&] {
            // Works on one copy, so begin and end belong to the same list even while the server
            // thread adds messages.
            const auto messages = window.messages();
            return std::count_if(messages.begin(), messages.end(),
                                 [](const WindowMessage& m) { return m.id == WM_PEER_GONE; }) == 2;
        }));
        EXPECT_EQ(failures.load(), 0);
    }
}

// What a server refuses ends that connection: the peer sees it closed at once,
// without another peer having to arrive first.
TEST_F(TobrelRoles, ServerClosesAConnectionItRefused) {
    // Both inputs carry more than the 16 header bytes. On Linux, closing a socket with unread
    // bytes can send a reset, which awaitClosed() does not accept, so the refused peer still has
    // to see an orderly end.
    const std::pair<const char*, std::string> cases[] = {
        {"another protocol", std::string("HTTP") + std::string(12, '\0') + "more bytes that nobody reads"},
        {"unknown version", header(3, 0, 201) + "more bytes that nobody reads"},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        TcpServer server(
            window_, 0, settings_, [](const std::string&) {}, "127.0.0.1");
        const RawSocket peer = RawSocket::connectToLoopback(server.port());
        peer.give(bytes);
        EXPECT_TRUE(peer.awaitClosed());
        EXPECT_TRUE(window_.awaitMessage(WM_PEER_GONE, 0));
    }
}

}  // namespace
}  // namespace rurovaz::tobrel::test
