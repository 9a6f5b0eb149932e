/*
 * Runs the sound client, the sound server and the stream below them over real local sockets, with
 * fake sound devices and a recording window. RawPeer plays the far end: it checks the bytes sent
 * and writes handshakes, lengths and packets by hand. What the engine did is seen from outside,
 * through the peer's reads, the writes to the fake output, the log and the window messages. Tests
 * that depend on a time-out use a manual clock and move it on themselves. Because the engine works
 * on its own threads, the tests use bounded waits before they look at a result.
 */
#include <gtest/gtest.h>

#include <sys/socket.h>

#include <atomic>
#include <thread>

#include "common/core/Clock.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ManualClock.h"
#include "tests/support/RecordingWindowSink.h"
#include "tests/voice/FakeSoundDevices.h"
#include "tests/voice/RawPeer.h"
#include "voice/engine/TcpClient.h"
#include "voice/engine/TcpServer.h"
#include "voice/engine/WindowMessages.h"

namespace rurovaz::ambrix {
namespace {

using namespace std::chrono_literals;

// 51 characters: the start marker of 20, the S, a CID of 11 and the first 19 characters of the end
// marker. The closing brace of the configured end marker is not sent.
const char* const kHandshake = "[relay-start-marker]SABCDEFGHIJK{relay-end-marker-!";

SoundConfig testConfig() {
    SoundConfig config;
    config.markers.start = "[relay-start-marker]";
    config.markers.startV = "[relay-start-marker]V";
    config.markers.startS = "[relay-start-marker]S";
    config.markers.end = "{relay-end-marker-!}";
    config.codePage = "CP949";
    return config;
}

StartupType startupFor(const std::string& words, uint16_t port) {
    // Adds the last three words to the four the test chooses, which makes the seven that the
    // parser demands.
    return StartupType::parse(words + " ABCDEFGHIJK 127.0.0.1 " + std::to_string(port));
}

// A length as it crosses the wire, for a packet shorter than 256 bytes.
std::string shortLength(size_t length) { return std::string(1, static_cast<char>(length)) + std::string(3, '\0'); }

std::string asText(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Junk length 513, a keep-alive, then one real packet: only the packet is played.
std::string junkPingAndPacket(const std::vector<uint8_t>& packet) {
    // The explicit size 4 is needed because the literal contains zero bytes, at which the string
    // would otherwise end. The bytes 01 02 00 00 are 1 + 2 * 256 = 513, low byte first. No body
    // follows that length, so the reader must take the very next four bytes as a new length.
    return std::string("\x01\x02\x00\x00", 4) + std::string(4, '\0') + shortLength(packet.size()) + asText(packet);
}

// A client or server made in a test body is destroyed before these members, so the window and
// devices handed to it are still there while it shuts down.
class SoundTransport : public ::testing::Test {
protected:
    test::FakeSoundDevices devices_;
    test::RecordingWindowSink window_;
    test::LogCapture log_;
    test::RawPeer peer_;
    const std::vector<std::vector<uint8_t>> packets_ = test::referencePackets(test::tonePcm(1000.0, 480));
};

// Follows one client connection from the handshake to the peer's close. The order matters: the
// handshake has to be read off first, or the four bytes of the keep-alive would be compared with
// its beginning.
TEST_F(SoundTransport, ClientSendsHandshakeKeepsAliveSkipsJunkAndEndsWhenThePeerCloses) {
    ManualClock clock;
    const uint16_t port = peer_.listen();
    TcpClient client(startupFor("C P M H", port), testConfig(), window_, devices_, clock);
    ASSERT_TRUE(client.isConnected());
    client.resume();
    ASSERT_TRUE(peer_.accept());
    EXPECT_EQ(peer_.read(51), kHandshake);

    // Nothing to send for two minutes: a length of 0 goes out.
    ASSERT_TRUE(clock.awaitWaiters(1));
    clock.advance(2min);
    EXPECT_EQ(peer_.read(4), std::string(4, '\0'));
    EXPECT_TRUE(log_.contains("Ping Send"));

    peer_.write(junkPingAndPacket(packets_[0]));
    EXPECT_EQ(devices_.awaitWrites(1), std::vector<size_t>{168});
    EXPECT_TRUE(log_.contains("Unknown Junk Packet : 513"));
    EXPECT_TRUE(log_.contains("Ping Receive"));

    // The close has to reach the window as a message, since it is the window that ends the
    // program.
    peer_.closeConnection();
    EXPECT_TRUE(window_.awaitMessage(kSocketClosedMessage, 0));
    EXPECT_TRUE(log_.contains("FIndyTCPClient.ReadBytes 1 : "));
}

// A time-out in the middle of a length must keep the bytes already received. Were the first two
// zeros lost, a packet length of 100 would be read as 00 00 64 00, which is 6553600 and would be
// logged as junk; the last check rules that out.
TEST_F(SoundTransport, ClientReadTimeOutIsOnlyLoggedAndLosesNoBytes) {
    ManualClock clock;
    const uint16_t port = peer_.listen();
    TcpClient client(startupFor("C P M H", port), testConfig(), window_, devices_, clock);
    client.resume();
    ASSERT_TRUE(peer_.accept());
    ASSERT_EQ(peer_.read(51), kHandshake);

    // Half a length, then nothing for five seconds: the read times out.
    peer_.write(std::string(2, '\0'));
    bool timedOut = false;
    // Moves the clock in steps of one second because it is not known when the read starts to wait.
    // The 2000 steps with their pauses of 5 ms bound the loop to about ten seconds of real time.
    for (int step = 0; step < 2000 && !timedOut; ++step) {
        clock.advance(1s);
        timedOut = log_.contains("FIndyTCPClient.ReadBytes 1 : ");
        std::this_thread::sleep_for(5ms);
    }
    ASSERT_TRUE(timedOut);
    // A time-out is not the end of the connection, so no message may have gone to the window.
    EXPECT_TRUE(window_.messages().empty());

    // The rest of the length completes a keep-alive; then a packet plays.
    peer_.write(std::string(2, '\0') + shortLength(packets_[0].size()) + asText(packets_[0]));
    EXPECT_EQ(devices_.awaitWrites(1), std::vector<size_t>{168});
    EXPECT_TRUE(log_.contains("Ping Receive"));
    EXPECT_FALSE(log_.contains("Unknown Junk Packet"));
}

// In chatting mode a client plays and records at once, which the two log lines show, and its
// source is the microphone. The packet must equal byte for byte what libopus makes of the same
// PCM.
TEST_F(SoundTransport, ClientSendsEachCapturedPacketWithItsLength) {
    devices_.setSourcePcm(test::tonePcm(1000.0, 480), 1920);
    const uint16_t port = peer_.listen();
    TcpClient client(startupFor("C P C H", port), testConfig(), window_, devices_);
    client.resume();
    ASSERT_TRUE(peer_.accept());
    EXPECT_EQ(peer_.read(51), kHandshake);
    EXPECT_EQ(peer_.read(4 + packets_[0].size()), shortLength(packets_[0].size()) + asText(packets_[0]));
    EXPECT_EQ(devices_.opened(), std::vector<CaptureKind>{CaptureKind::Microphone});
    EXPECT_TRUE(log_.contains("FSoundPlayer"));
    EXPECT_TRUE(log_.contains("FMicCapture"));
}

TEST_F(SoundTransport, ClientWithoutPeerOnlyLogs) {
    uint16_t port = 0;
    {
        // Taking a port and letting the listener go out of scope leaves a port number on which
        // nobody listens, so the connection is refused.
        test::RawPeer gone;
        port = gone.listen();
    }
    TcpClient client(startupFor("C P M H", port), testConfig(), window_, devices_);
    EXPECT_FALSE(client.isConnected());
    EXPECT_TRUE(log_.contains("TCPClient Exception : "));
    EXPECT_TRUE(window_.messages().empty());
}

// The server's side of the same exchange: it reads the handshake, then skips junk and keep-alive,
// plays the packet and sends its own captured one.
TEST_F(SoundTransport, ServerDiscardsHandshakeSkipsJunkPlaysAndSends) {
    devices_.setSourcePcm(test::tonePcm(1000.0, 480), 1920);
    // Port 0 lets the system choose a free port, so that parallel test runs do not collide;
    // server.port() tells which one it was.
    TcpServer server(startupFor("S R C H", 0), testConfig(), window_, devices_);
    ASSERT_NE(server.port(), 0);
    server.resume();
    ASSERT_TRUE(peer_.connect(server.port()));
    peer_.write(std::string(kHandshake) + junkPingAndPacket(packets_[0]));

    EXPECT_EQ(devices_.awaitWrites(1), std::vector<size_t>{168});
    EXPECT_EQ(peer_.read(4 + packets_[0].size()), shortLength(packets_[0].size()) + asText(packets_[0]));
    // The Korean text means "length", followed by the size of the handshake; the next one says
    // that the connection information has been received.
    EXPECT_TRUE(log_.contains("길이 : 51"));
    EXPECT_TRUE(log_.contains("접속정보 수신완료 : "));
    EXPECT_TRUE(log_.contains("Server : Unknown Junk Packet : 513"));
    EXPECT_TRUE(log_.contains("Server : Ping Receive"));

    peer_.closeConnection();
    EXPECT_TRUE(window_.awaitMessage(kSocketClosedMessage, 0));
}

TEST_F(SoundTransport, ServerOfRemoteSoundCapturesLoopbackAndHasNoPlayer) {
    // The captured tone is 700 Hz while the packet sent to the server is made from 1000 Hz, so a
    // packet that merely came back would not pass for a captured one.
    devices_.setSourcePcm(test::tonePcm(700.0, 480), 1920);
    TcpServer server(startupFor("S R M H", 0), testConfig(), window_, devices_);
    server.resume();
    ASSERT_TRUE(peer_.connect(server.port()));
    peer_.write(std::string(kHandshake) + shortLength(packets_[0].size()) + asText(packets_[0]));
    const auto loopback = test::referencePackets(test::tonePcm(700.0, 480));
    EXPECT_EQ(peer_.read(4 + loopback[0].size()), shortLength(loopback[0].size()) + asText(loopback[0]));
    EXPECT_EQ(devices_.opened(), std::vector<CaptureKind>{CaptureKind::Loopback});
    EXPECT_TRUE(log_.contains("FSoundCaptureOverVista"));
}

TEST_F(SoundTransport, ServerServesOnePeer) {
    TcpServer server(startupFor("S P M H", 0), testConfig(), window_, devices_);
    server.resume();
    ASSERT_TRUE(peer_.connect(server.port()));
    // The player is made once the first peer is taken; nobody is accepted after it.
    ASSERT_TRUE(log_.awaitMessage("FSoundPlayer"));
    test::RawPeer second;
    EXPECT_FALSE(second.connect(server.port()));
}

TEST(ConnectionEnd, OnlyACloseOrAnAbortEndsTheProgram) {
    test::RecordingWindowSink window;
    // A true result goes with a posted message: a close gives 0x07F3 and an abort 0x07F4. Any
    // other fault returns false and posts nothing, so the window must hold two messages after
    // three calls.
    EXPECT_TRUE(reportConnectionEnd(StreamFault::PeerClosed, window));
    EXPECT_TRUE(reportConnectionEnd(StreamFault::Aborted, window));
    EXPECT_FALSE(reportConnectionEnd(StreamFault::Other, window));
    const auto messages = window.messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].id, 0x07F3u);
    EXPECT_EQ(messages[1].id, 0x07F4u);
}

struct FaultCase {
    const char* name;
    StreamFault expected;
};

class SoundStreamFaults : public ::testing::TestWithParam<FaultCase> {};

// How a failed read is classified: the peer's close, our own abort, a time-out.
TEST_P(SoundStreamFaults, ReadFailureIsClassified) {
    const FaultCase& c = GetParam();
    int ends[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    platform::UniqueFd peer(ends[1]);
    ManualClock clock;
    // The stream owns one end of the pair and gives up a read after five seconds of the manual
    // clock, not of real time.
    SoundStream stream(platform::UniqueFd(ends[0]), clock, 5s);
    std::atomic<bool> finished{false};
    std::thread cause;
    switch (c.expected) {
        case StreamFault::PeerClosed:
            // The close and the abort below happen before the read starts, so the read has to
            // notice a condition that already exists and not only a change while it waits.
            peer.reset();
            break;
        case StreamFault::Aborted:
            stream.abort();
            break;
        case StreamFault::Other:
            // Time passes on the test clock until the read gives up (bounded).
            cause = std::thread([&] {
                // The thread stops as soon as the read has failed. Its limit of 2000 steps keeps
                // the later join from waiting forever.
                for (int step = 0; step < 2000 && !finished; ++step) {
                    clock.advance(1s);
                    std::this_thread::sleep_for(5ms);
                }
            });
            break;
    }
    uint8_t length[4];
    try {
        stream.readExact(length, sizeof length);
        ADD_FAILURE() << "the read did not fail";
    } catch (const StreamError& e) {
        EXPECT_EQ(e.fault(), c.expected) << e.what();
    }
    // Must be set before the join, or the helper thread would go on through its remaining steps.
    // The join itself is required because destroying a joinable std::thread ends the program.
    finished = true;
    if (cause.joinable()) {
        cause.join();
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, SoundStreamFaults,
                         ::testing::Values(FaultCase{"PeerClosed", StreamFault::PeerClosed},
                                           FaultCase{"Aborted", StreamFault::Aborted},
                                           FaultCase{"TimedOut", StreamFault::Other}),
                         [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace rurovaz::ambrix
