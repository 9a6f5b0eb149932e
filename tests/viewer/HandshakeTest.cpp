/*
 * Plays the server's half of the opening exchange from a script and checks what the viewer makes
 * of it. Each test queues all of the server's bytes, starts the session, calls handshake and only
 * then looks at the outcome: the bytes sent, the session's state, the log or the SessionError
 * thrown. The agent's cipher gets its seeds before the server init is built, because both sides
 * must work from the same ones. A table drives the protocol levels; the remaining tests cover the
 * reply's flags and two ways the exchange breaks off.
 */
#include <string>

#include "tests/support/CaseName.h"
#include "tests/viewer/SessionFixture.h"
#include "viewer/core/ViewerMessages.h"

namespace rurovaz::viewer::test {
namespace {

struct LevelCase {
    const char* greeting;
    const char* answer;
    bool addresses;        // level 12 or more
    bool seedsFromReply;   // above level 15
    bool capabilityBlock;  // below level 26
    bool shared;
    bool subMonitor;
    uint8_t replyQualityByte;
    // 1 in the rows from level 24 up whose reply byte is 0, and 0 in the others; it is sent right
    // after the byte 101.
    uint8_t qualityMode;
};

// Neighbouring rows sit on both sides of a switch: 15 and 16 for the seeds, 24 and 26 for the
// capability block. The answer stops at 003.026, so a server at 030 gets 026 back.
constexpr LevelCase kLevels[] = {
    {"RFB 003.008\n", "RFB 003.008\n", false, false, true, false, false, 0, 0},
    {"RFB 003.015\n", "RFB 003.015\n", true, false, true, true, false, 0, 0},
    {"RFB 003.016\n", "RFB 003.016\n", true, true, true, false, true, 0, 0},
    {"RFB 003.024\n", "RFB 003.024\n", true, true, true, false, false, 0, 1},
    {"RFB 003.026\n", "RFB 003.026\n", true, true, false, true, true, 0, 1},
    {"RFB 003.030\n", "RFB 003.026\n", true, true, false, false, false, 0, 1},
    // The agent asks for screen-refresh priority: the automatic option gives 0 even at a high level.
    {"RFB 003.030\n", "RFB 003.026\n", true, true, false, false, false, 1, 0},
};

class HandshakeTest : public SessionFixture, public ::testing::WithParamInterface<LevelCase> {};

TEST_P(HandshakeTest, SendsTheLevelsBytesAndLearnsTheServerInit) {
    const LevelCase& c = GetParam();
    SessionConfig config = makeConfig();
    config.shared = c.shared;
    config.subMonitor = c.subMonitor;

    // The reply always carries seed words; below level 16 the viewer must ignore them.
    stream.give(Bytes().text(c.greeting).data);
    stream.give(peerReply(kReplySeeds, 1, 0, c.replyQualityByte));
    agentCipher.rekey(c.seedsFromReply ? kReplySeeds : kArgumentSeeds);
    stream.give(serverInit(1024, 768));
    if (c.capabilityBlock) {
        Bytes block;
        // The counts 1, 2 and 0 stand for three entries of 16 bytes, so the block is 8 + 48 = 56
        // bytes long.
        block.u16(1).u16(2).u16(0).zeros(2).zeros(3 * 16);
        stream.give(block.data);
    }
    EXPECT_CALL(features, toolbarChanged()).Times(0);

    startSession(config);
    session->handshake();

    Bytes expected;
    expected.text(c.answer);
    Bytes peer;
    peer.u8(0);
    if (c.addresses) {
        // Each address is padded with zeros to 64 bytes: 12 + 52 and 8 + 56. Below level 12 the
        // same 128 bytes are all zero, so the two flags stay at offsets 129 and 130.
        peer.text("203.0.113.50").zeros(64 - 12).text("10.0.0.5").zeros(64 - 8);
    } else {
        peer.zeros(128);
    }
    peer.u8(c.shared ? 1 : 0).u8(c.subMonitor ? 1 : 0).zeros(256 - 131);
    expected.raw(peer.data);
    // Two bytes per character, low byte first. The zero before the 7 needs all three octal digits,
    // or the 7 would become part of the escape, and the explicit length 8 keeps the string from
    // ending at its first zero.
    expected.u8(1).text(std::string("P\0C\0-\0007\0", 8)).zeros(128 - 9);
    expected.raw(expectedPixelFormat()).raw(expectedEncodings());
    expected.u8(101).u8(c.qualityMode);
    expected.u8(3).u8(0).u16(0).u16(0).u16(1024).u16(768);
    EXPECT_EQ(stream.takeSent(), expected.data);
    // Where a capability block was sent, it has been read to its end.
    EXPECT_EQ(stream.unread(), 0u);

    const SessionState state = session->state();
    EXPECT_EQ(state.width, 1024);
    EXPECT_EQ(state.height, 768);
    EXPECT_EQ(state.desktopName, "원격-PC");
    EXPECT_EQ(state.agentAddress1, "192.168.0.9");
    EXPECT_EQ(state.agentAddress2, "203.0.113.7");
    EXPECT_TRUE(state.captureDriver);
    EXPECT_FALSE(state.guest);
    EXPECT_TRUE(state.running);
    EXPECT_EQ(framebuffer.width(), 1024);
    EXPECT_EQ(framebuffer.height(), 768);
    EXPECT_EQ(launcher.codes(), std::vector<uint32_t>{1030});
    EXPECT_TRUE(window.awaitMessage(message::kFramebufferReady, 0));
    EXPECT_TRUE(window.awaitMessage(message::kSessionRunning, 0));
}

INSTANTIATE_TEST_SUITE_P(Levels, HandshakeTest, ::testing::ValuesIn(kLevels),
                         [](const ::testing::TestParamInfo<LevelCase>& info) {
                             // Characters 8 to 10 of the greeting are the level, such as 008. Two
                             // rows share 030, so the suffix keeps their test names unique, as
                             // GoogleTest requires.
                             return "Level" + std::string(info.param.greeting + 8, 3) +
                                    (info.param.replyQualityByte != 0 ? "AskingRefreshPriority" : "");
                         });

TEST_F(SessionFixture, GuestAndWindows8FlagsComeFromTheReply) {
    rurovaz::test::LogCapture log;
    stream.give(Bytes().text("RFB 003.026\n").data);
    stream.give(peerReply(kReplySeeds, 0, 8, 0));
    agentCipher.rekey(kReplySeeds);
    stream.give(serverInit(640, 480));
    startSession(makeConfig());
    session->handshake();
    EXPECT_TRUE(session->state().guest);
    EXPECT_TRUE(session->state().windows8);
    EXPECT_TRUE(log.contains("Server is guest user"));
    EXPECT_TRUE(log.contains("Server is windows 8"));
}

TEST_F(SessionFixture, AWrongVersionEndsTheSession) {
    rurovaz::test::LogCapture log;
    // Twelve characters, as many as a real version line has, so the content is refused and not a
    // short read.
    stream.give(Bytes().text("HELLO 3.8 \n\n").data);
    startSession(makeConfig());
    try {
        session->handshake();
        FAIL() << "the hand-shake went on";
    } catch (const SessionError& e) {
        EXPECT_STREQ(e.what(), "잘못된 REMOTE 버전");
    }
    EXPECT_TRUE(log.contains("Version = HELLO 3.8"));
    // The greeting is checked before the viewer answers it.
    EXPECT_TRUE(stream.takeSent().empty());
}

TEST_F(SessionFixture, ASealedRecordShorterThanTwelveBytesEndsTheSession) {
    stream.give(Bytes().text("RFB 003.026\n").data);
    stream.give(peerReply(kReplySeeds, 1, 0, 0));
    agentCipher.rekey(kReplySeeds);
    // A length word that decodes to 4: the length generator's state is the reply's first seed.
    stream.give(Bytes().u32le((~uint32_t{4} ^ kReplySeeds.length) & 0x7FFFFFFF).zeros(8).data);
    startSession(makeConfig());
    try {
        session->handshake();
        FAIL() << "the hand-shake went on";
    } catch (const SessionError& e) {
        EXPECT_STREQ(e.what(), "암호화 메시지 수신에러");
    }
}

}  // namespace
}  // namespace rurovaz::viewer::test
