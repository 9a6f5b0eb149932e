/*
 * Plays the remote side of a session by hand: bytes queued in a fake stream are read by
 * receiveMessage() one message at a time, and the tests compare what the session sends back, posts
 * to its window and draws into the framebuffer. Each test first completes a handshake, since
 * messages can only be read after it. Taking the sent bytes also empties them, so each comparison
 * covers just the steps since the last one. Finished updates pass through the window: the session
 * posts a message, and the test then calls onUpdateDone() in the window's place.
 */
#include <zlib.h>

#include "tests/support/CaseName.h"
#include "tests/viewer/SessionFixture.h"
#include "viewer/core/ViewerMessages.h"

namespace rurovaz::viewer::test {
namespace {

using ::testing::_;

class ReceiveLoopTest : public SessionFixture {
protected:
    void SetUp() override { completeHandshake(makeConfig()); }

    // The next message must end the session with exactly this text.
    void expectSessionEnds(const char* text) {
        // ADD_FAILURE records the failure without throwing, so it can't be mistaken for the
        // awaited SessionError. An exception of another type leaves the helper and fails the test.
        try {
            session->receiveMessage();
            ADD_FAILURE() << "the session went on; expected \"" << text << "\"";
        } catch (const SessionError& e) {
            EXPECT_STREQ(e.what(), text);
        }
    }

    // A rectangle header: x, y, width and height masked with the viewer's
    // rectangle mask (which equals the agent's), then the encoding.
    std::vector<uint8_t> header(uint16_t x, uint16_t y, uint16_t width, uint16_t height, int32_t encoding) {
        Bytes bytes;
        for (uint16_t value : {x, y, width, height}) {
            // The complement works on an int, so the cast keeps the low 16 bits: 800 is 0x0320 and
            // becomes 0xFCDF before the mask. These words go low byte first, unlike the encoding
            // after them.
            const auto word = static_cast<uint16_t>(~value ^ viewerCipher.rectangleMask());
            bytes.u8(static_cast<uint8_t>(word)).u8(static_cast<uint8_t>(word >> 8));
        }
        return bytes.u32(static_cast<uint32_t>(encoding)).data;
    }

    // A Tight fill rectangle over the whole 800 x 600 picture.
    std::vector<uint8_t> fillUpdate(uint16_t pixel) {
        Bytes update;
        // Message type 0, a padding byte and a count of one rectangle.
        update.u8(0).u8(0).u16(1);
        update.raw(header(0, 0, 800, 600, 7));
        // The high half of the control byte, 8, means a fill; the zero low half resets no zlib
        // stream. One colour follows, as a two-byte 5-6-5 pixel with the low byte first.
        update.u8(0x80).u8(static_cast<uint8_t>(pixel)).u8(static_cast<uint8_t>(pixel >> 8));
        return update.data;
    }
};

TEST_F(ReceiveLoopTest, ColourMapAndBellEndTheSession) {
    for (uint8_t type : {uint8_t{1}, uint8_t{2}}) {
        SCOPED_TRACE(int(type));
        rurovaz::test::LogCapture log;
        // Both rounds use the same session, so the error of the first must leave it able to read
        // the next type byte.
        stream.give({type});
        expectSessionEnds("Unknown message");
        EXPECT_TRUE(log.contains("Unknown message type " + std::to_string(type)));
    }
}

TEST_F(ReceiveLoopTest, AClosedConnectionEndsTheSessionWithAReadFailure) {
    rurovaz::test::LogCapture log;
    // Nothing was given after the handshake, so it is the read of the next message that fails.
    expectSessionEnds("소켓 읽기 실패");
    EXPECT_TRUE(log.contains("소켓 실패"));
}

TEST_F(ReceiveLoopTest, AnUpdateWithoutRectanglesIsNotAnswered) {
    stream.give(Bytes().u8(0).u8(0).u16(0).data);
    session->receiveMessage();
    EXPECT_TRUE(stream.takeSent().empty());
    for (const WindowMessage& m : window.messages()) {
        EXPECT_NE(m.id, message::kUpdateDone);
    }
}

TEST_F(ReceiveLoopTest, TheFirstUpdateSendsTheFollowUpsAndEachUpdateAsksForTheNext) {
    EXPECT_CALL(features, toolbarChanged());
    stream.give(fillUpdate(0xF800));  // pure red in 5-6-5
    session->receiveMessage();
    // Level 26 is above 18: show-typed-keys off (73), then 38.
    EXPECT_EQ(stream.takeSent(), (std::vector<uint8_t>{100, 73, 100, 38}));
    EXPECT_TRUE(window.awaitMessage(message::kUpdateDone, 0));
    {
        AutoLock guard(framebuffer.lock());
        // The last pixel of the last row shows that the fill reached the far corner. Its bytes are
        // blue, green, red, then 2.
        EXPECT_EQ(std::vector<uint8_t>(framebuffer.row(599) + 799 * 4, framebuffer.row(599) + 800 * 4),
                  (std::vector<uint8_t>{0, 0, 255, 2}));
    }

    // The request for the next picture is sent here and not by receiveMessage(), so an update the
    // window never hears of asks for nothing.
    session->onUpdateDone();
    EXPECT_EQ(stream.takeSent(), Bytes().u8(3).u8(1).u16(0).u16(0).u16(800).u16(600).data);

    // Later updates do not repeat the follow-ups.
    stream.give(fillUpdate(0x001F));
    session->receiveMessage();
    EXPECT_TRUE(stream.takeSent().empty());
}

// The operator's cursor-mode choice waits for the next update with rectangles; the window hears when it took effect.
TEST_F(ReceiveLoopTest, ACursorModeChangeIsAppliedWithTheNextUpdate) {
    EXPECT_CALL(features, toolbarChanged());
    session->setCursorMode(false);
    stream.give(Bytes().u8(0).u8(0).u16(0).data);
    session->receiveMessage();
    for (const WindowMessage& m : window.messages()) {
        EXPECT_NE(m.id, message::kCursorModeApplied) << "no rectangles, nothing applied";
    }
    stream.give(fillUpdate(0xF800));
    session->receiveMessage();
    EXPECT_TRUE(window.awaitMessage(message::kCursorModeApplied, 0));
    stream.give(fillUpdate(0x001F));
    session->receiveMessage();
    // Waiting for a message leaves it in the list, so a count of 1 over the whole list means the
    // second update added none.
    int applied = 0;
    for (const WindowMessage& m : window.messages()) {
        applied += m.id == message::kCursorModeApplied ? 1 : 0;
    }
    EXPECT_EQ(applied, 1) << "applied once";
}

TEST_F(ReceiveLoopTest, APendingReformatSendsTheFormatAndAFullRequest) {
    session->requestReformat();
    session->onUpdateDone();
    Bytes expected;
    // The pair 101, 1 is the one the network-priority option sends. The request after it has 0 in
    // its second byte, asking for the whole picture; the next onUpdateDone() is back to 1, changes
    // only, so the reformat is not repeated.
    expected.raw(expectedPixelFormat()).raw(expectedEncodings()).u8(101).u8(1);
    expected.u8(3).u8(0).u16(0).u16(0).u16(800).u16(600);
    EXPECT_EQ(stream.takeSent(), expected.data);
    session->onUpdateDone();
    EXPECT_EQ(stream.takeSent(), Bytes().u8(3).u8(1).u16(0).u16(0).u16(800).u16(600).data);
}

TEST_F(ReceiveLoopTest, OversizedLengthsAreDroppedOrEndTheSession) {
    // Clipboard text beyond 4 MiB is read and dropped; the next message still parses.
    Bytes cut;
    // One byte over the limit: 4,194,305. Were any of them left unread, the next message would
    // start with a zero and be taken for an update.
    cut.u8(3).zeros(3).u32((4u << 20) + 1).zeros((4u << 20) + 1);
    stream.give(cut.data);
    stream.give({100, 37});
    session->receiveMessage();
    session->receiveMessage();
    EXPECT_EQ(stream.takeSent(), Bytes().u8(3).u8(0).u16(0).u16(0).u16(800).u16(600).data);

    // File data may not exceed one 8,192-byte chunk.
    stream.give(Bytes().u32(0xFC00010F).u32le(8193).data);
    // No data follows the length, so the refusal rests on the length alone.
    expectSessionEnds("file data of 8193 bytes refused");
}

TEST_F(ReceiveLoopTest, TheScreenTransferOptionSendsItsQualityMode) {
    session->setQualityOption(QualityOption::RefreshPriority);
    session->setQualityOption(QualityOption::NetworkPriority);
    session->setQualityOption(QualityOption::Automatic);
    EXPECT_EQ(stream.takeSent(), (std::vector<uint8_t>{101, 0, 101, 1, 101, 1}));
}

TEST_F(ReceiveLoopTest, MonitorSelectionNeedsTwoMonitors) {
    session->selectMonitor(1);
    EXPECT_TRUE(stream.takeSent().empty());
    stream.give(Bytes().u8(100).u8(38).u32(2).zeros(32).data);
    session->receiveMessage();
    session->selectMonitor(1);
    // Just one selection is sent: the earlier call, made before the number of monitors was known,
    // was dropped and not kept for later.
    EXPECT_EQ(stream.takeSent(), Bytes().u8(100).u8(37).u8(1).u8(3).u8(0).u16(0).u16(0).u16(800).u16(600).data);
    EXPECT_TRUE(window.awaitMessage(message::kTitleChanged, 0));
}

TEST_F(ReceiveLoopTest, CompressedCopyFilterRowsLandInTheFramebuffer) {
    // 64 x 2 pixels, 256 bytes of 5-6-5 data (above the threshold of 128): left half green, right half blue.
    std::vector<uint8_t> pixels;
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 64; ++x) {
            const uint16_t p = x < 32 ? 0x07E0 : 0x001F;
            pixels.push_back(static_cast<uint8_t>(p));
            pixels.push_back(static_cast<uint8_t>(p >> 8));
        }
    }
    std::vector<uint8_t> packed(compressBound(pixels.size()));
    uLongf packedSize = packed.size();
    ASSERT_EQ(compress(packed.data(), &packedSize, pixels.data(), pixels.size()), Z_OK);
    packed.resize(packedSize);
    // A Tight length below 128 fits in one byte with its high bit clear, which is how it is
    // written below.
    ASSERT_LT(packed.size(), 128u);

    Bytes update;
    update.u8(0).u8(0).u16(2);
    update.raw(header(100, 50, 64, 2, 7));
    update.u8(0x00).u8(static_cast<uint8_t>(packed.size())).raw(packed);
    update.zeros(8).u32(static_cast<uint32_t>(-224));  // last rectangle; its header fields are not used
    stream.give(update.data);
    EXPECT_CALL(features, toolbarChanged());
    session->receiveMessage();
    EXPECT_EQ(stream.unread(), 0u);

    AutoLock guard(framebuffer.lock());
    auto pixelAt = [this](int x, int y) {
        const uint8_t* p = framebuffer.row(y) + x * 4;
        return std::vector<uint8_t>(p, p + 4);
    };
    EXPECT_EQ(pixelAt(100, 50), (std::vector<uint8_t>{0, 255, 0, 2}));
    // The far corner of the rectangle: 100 + 63 across, 50 + 1 down.
    EXPECT_EQ(pixelAt(163, 51), (std::vector<uint8_t>{255, 0, 0, 2}));
    // One pixel left of the rectangle is untouched; even its fourth byte is 0, where drawn pixels
    // have 2.
    EXPECT_EQ(pixelAt(99, 50), (std::vector<uint8_t>{0, 0, 0, 0}));
}

TEST_F(ReceiveLoopTest, ANewSizeEndsTheUpdateAndResizesThePicture) {
    Bytes update;
    update.u8(0).u8(0).u16(2);
    update.raw(header(0, 0, 1280, 720, -223));
    stream.give(update.data);
    stream.give({100, 37});  // the second announced rectangle is never read: this follows at once
    EXPECT_CALL(features, toolbarChanged());
    session->receiveMessage();
    EXPECT_EQ(framebuffer.width(), 1280);
    EXPECT_EQ(framebuffer.height(), 720);
    EXPECT_TRUE(window.awaitMessage(message::kFramebufferReady, 1));
    // Discards the follow-ups of the first update, so the next check sees only the answer to 100,
    // 37, which must carry the new size.
    stream.takeSent();
    session->receiveMessage();
    EXPECT_EQ(stream.takeSent(), Bytes().u8(3).u8(0).u16(0).u16(0).u16(1280).u16(720).data);
}

TEST_F(ReceiveLoopTest, AnUnsupportedEncodingEndsTheSession) {
    Bytes update;
    // No pixels follow, so a session that tried to read them would end with a read failure instead
    // of this text.
    update.u8(0).u8(0).u16(1).zeros(8).u32(0);  // raw
    stream.give(update.data);
    expectSessionEnds("Upsupported Decoding 0");
}

TEST_F(ReceiveLoopTest, KeepAliveGoesOutEveryTwoMinutes) {
    // The clock may move only once the keep-alive is waiting on it; otherwise the time could pass
    // before its wait begins.
    ASSERT_TRUE(clock.awaitWaiters(1));
    clock.advance(std::chrono::seconds(119));
    clock.advance(std::chrono::seconds(1));
    // The ping is sent from another thread, so its two bytes are awaited before they are taken.
    ASSERT_TRUE(stream.awaitSent(2));
    EXPECT_EQ(stream.takeSent(), (std::vector<uint8_t>{100, 3}));
    rurovaz::test::LogCapture log;
    session->stopKeepAlive();
    // Checked without waiting, so the line must be logged by the time stopKeepAlive() returns.
    EXPECT_TRUE(log.contains("Ping 쓰레드 종료 Event가 온다."));
}

// The last three digits of the greeting set the level, and `withId` tells whether the extension
// then carries the id field.
struct IdRuleCase {
    const char* greeting;
    uint8_t subtype;
    bool withId;
};

class IdRuleTest : public SessionFixture, public ::testing::WithParamInterface<IdRuleCase> {};

TEST_P(IdRuleTest, TheIdFieldFollowsTheLevel) {
    const IdRuleCase& c = GetParam();
    stream.give(Bytes().text(c.greeting).data);
    // Everything the handshake reads is queued beforehand, because handshake() runs on this same
    // thread. The agent's cipher takes the seeds of its reply before the messages after it are
    // built.
    stream.give(peerReply(kReplySeeds, 1, 0, 0));
    agentCipher.rekey(kReplySeeds);
    stream.give(serverInit(800, 600));
    stream.give(Bytes().u16(0).u16(0).u16(0).zeros(2).data);
    startSession(makeConfig());
    session->handshake();
    stream.takeSent();
    session->sendExtension(c.subtype);
    Bytes expected;
    expected.u8(100).u8(c.subtype);
    if (c.withId) {
        // The length 11 in four bytes, low byte first, then the id filled up with @ to 11
        // characters.
        expected.u8(11).u8(0).u8(0).u8(0).text("ab12@@@@@@@");
    }
    EXPECT_EQ(stream.takeSent(), expected.data);
}

// Extensions 29, 48 and 49 gain the id between levels 16 and 17; 30 has it at 16 already, and 6,
// 7, 9 and 47 go without it at 17.
INSTANTIATE_TEST_SUITE_P(
    Levels, IdRuleTest,
    ::testing::Values(IdRuleCase{"RFB 003.016\n", 29, false}, IdRuleCase{"RFB 003.017\n", 29, true},
                      IdRuleCase{"RFB 003.016\n", 48, false}, IdRuleCase{"RFB 003.017\n", 48, true},
                      IdRuleCase{"RFB 003.016\n", 49, false}, IdRuleCase{"RFB 003.017\n", 49, true},
                      IdRuleCase{"RFB 003.016\n", 30, true}, IdRuleCase{"RFB 003.017\n", 7, false},
                      IdRuleCase{"RFB 003.017\n", 6, false}, IdRuleCase{"RFB 003.017\n", 9, false},
                      IdRuleCase{"RFB 003.017\n", 47, false}),
    [](const ::testing::TestParamInfo<IdRuleCase>& info) {
        // Skips the eight characters of "RFB 003." to reach the level, giving names such as
        // Extension29AtLevel016.
        return "Extension" + std::to_string(info.param.subtype) + "AtLevel" + std::string(info.param.greeting + 8, 3);
    });

TEST_F(SessionFixture, ASubMonitorViewerSelectsTheSecondMonitorWhenItLearnsOfTwo) {
    SessionConfig config = makeConfig();
    config.subMonitor = true;
    completeHandshake(config);
    stream.give(Bytes().u8(100).u8(38).u32(2).zeros(32).data);
    // Nobody calls selectMonitor() here: learning of two monitors is enough to send the choice and
    // a request for the whole picture.
    session->receiveMessage();
    EXPECT_EQ(stream.takeSent(), Bytes().u8(100).u8(37).u8(2).u8(3).u8(0).u16(0).u16(0).u16(800).u16(600).data);
    EXPECT_EQ(session->state().monitorSelection, 2);
}

TEST_F(SessionFixture, SoundRestartsOnlyInRelayMode) {
    SessionConfig config = makeConfig();
    config.mode = ConnectionMode::Relay;
    completeHandshake(config);
    // Set before the message is read; without a stated count, gMock demands exactly one call.
    EXPECT_CALL(features, restartSound());
    stream.give({100, 36});
    session->receiveMessage();
}

}  // namespace
}  // namespace rurovaz::viewer::test
