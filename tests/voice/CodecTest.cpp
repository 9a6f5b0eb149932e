#include <gtest/gtest.h>

#include "common/core/Clock.h"
#include "tests/support/Eventually.h"
#include "tests/support/RecordingWindowSink.h"
#include "tests/voice/FakeSoundDevices.h"
#include "voice/engine/OpusCodec.h"
#include "voice/engine/PcmWaveOut.h"
#include "voice/engine/SoundCapture.h"
#include "voice/engine/WindowMessages.h"

namespace rurovaz::ambrix {
namespace {

std::vector<std::string> logTexts(const test::RecordingWindowSink& window) {
    std::vector<std::string> texts;
    for (const WindowMessage& message : window.messages()) {
        if (message.id == kLogMessage) {
            texts.push_back(*message.recordAs<std::string>());
        }
    }
    return texts;
}

TEST(SoundCaptureTest, ShortReadsAreGatheredIntoWholeFrames) {
    // 3 whole frames and 240 bytes, read 1,000 bytes at a time: no read holds a whole frame.
    const std::vector<uint8_t> pcm = test::tonePcm(1000.0, 1500);
    test::FakeSoundDevices devices;
    devices.setSourcePcm(pcm, 1000);
    test::RecordingWindowSink window;
    Event event(Event::Reset::Manual);
    SoundCapture capture(CaptureKind::Microphone, devices, event, window, 1920);
    capture.resume();
    capture.join();  // the source ends after its PCM

    EXPECT_TRUE(event.isSet());
    const auto expected = test::referencePackets(pcm);
    ASSERT_EQ(expected.size(), 3u);
    std::vector<uint8_t> packet;
    for (const auto& reference : expected) {
        ASSERT_TRUE(capture.getBuffer(packet));
        EXPECT_EQ(packet, reference);
    }
    EXPECT_FALSE(capture.getBuffer(packet));
    EXPECT_EQ(logTexts(window), (std::vector<std::string>{"UnderVista : MicCapture : DefaultDevice : fake",
                                                          "UnderVista : MicCapture : Capture End"}));
}

TEST(PcmWaveOutTest, FirstFrameLosesThePreSkipAndLaterFramesPlayWhole) {
    const std::vector<uint8_t> pcm = test::tonePcm(1000.0, 480 * 50);
    const auto packets = test::referencePackets(pcm);
    test::FakeSoundDevices devices;
    test::RecordingWindowSink window;
    PcmWaveOut player(devices, window);
    player.resume();

    player.writeBuffer(packets[0].data(), 0);  // a length of 0 does nothing
    EXPECT_EQ(player.nowIndex(), 0);
    for (const auto& packet : packets) {
        player.writeBuffer(packet.data(), packet.size());
    }
    const std::vector<size_t> writes = devices.awaitWrites(packets.size());
    ASSERT_EQ(writes.size(), packets.size());
    EXPECT_EQ(writes[0], 168u);  // 480 - 312
    for (size_t i = 1; i < writes.size(); ++i) {
        EXPECT_EQ(writes[i], 480u) << i;
    }
    EXPECT_EQ(player.nowIndex(), 50);
    // The playback thread counts a frame once the device has taken it, so the
    // last count may come a moment after the last write is seen.
    EXPECT_TRUE(test::eventually([&] { return player.playIndex() == 50; })) << player.playIndex();
    // The tone survives the codec: the second half of what was played has its pitch.
    const std::vector<int16_t> played = devices.played();
    const std::vector<int16_t> steady(played.begin() + static_cast<std::ptrdiff_t>(played.size() / 2), played.end());
    EXPECT_NEAR(test::measuredFrequency(steady), 1000.0, 10.0);
    EXPECT_TRUE(logTexts(window).empty());
}

TEST(PcmWaveOutTest, PlayIndexWrapsAfterSlot255) {
    const auto packets = test::referencePackets(test::tonePcm(440.0, 480 * 300));
    test::FakeSoundDevices devices;
    test::RecordingWindowSink window;
    PcmWaveOut player(devices, window);
    player.resume();
    for (size_t i = 0; i < 200; ++i) {
        player.writeBuffer(packets[i].data(), packets[i].size());
    }
    devices.awaitWrites(200);
    for (size_t i = 200; i < 300; ++i) {
        player.writeBuffer(packets[i].data(), packets[i].size());
    }
    EXPECT_EQ(devices.awaitWrites(300).size(), 300u);
    EXPECT_EQ(player.nowIndex(), 300 - 256);
}

TEST(PcmWaveOutTest, BrokenPacketIsLoggedAndNotPlayed) {
    test::FakeSoundDevices devices;
    test::RecordingWindowSink window;
    PcmWaveOut player(devices, window);
    // A code-3 packet that claims 63 frames of 120 ms: more than a packet may hold.
    const uint8_t broken[] = {0x03, 0x3F};
    player.writeBuffer(broken, sizeof(broken));
    EXPECT_EQ(player.nowIndex(), 0);
    const auto texts = logTexts(window);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_TRUE(texts[0].starts_with("Player WriteBuffer Exception : ")) << texts[0];
}

}  // namespace
}  // namespace rurovaz::ambrix
