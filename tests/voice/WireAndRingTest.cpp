/*
 * Tests the small parts under the sound transport without sockets or sound devices: the handshake
 * text, the four-byte packet length, the ring that holds encoded packets, and the settings from
 * sound.ini. The handshake and length tests compare exact bytes, because both ends of a connection
 * must agree on them. The ring tests drive the write and read positions around the end of the ring
 * and past a failed packet. The settings are read from real files in a temporary folder, including
 * values that must be limited.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/TempDir.h"
#include "voice/engine/CaptureRing.h"
#include "voice/engine/SoundSettings.h"
#include "voice/engine/SoundWire.h"

#include <fstream>

namespace rurovaz::ambrix {
namespace {

RelayMarkers testMarkers() {
    RelayMarkers markers;
    markers.start = "[relay-start-marker]";
    markers.startV = "[relay-start-marker]V";
    markers.startS = "[relay-start-marker]S";
    markers.end = "{relay-end-marker-!}";
    return markers;
}

TEST(SoundHandshake, IsStartMarkerCidAndNineteenCharactersOfTheLongEndMarker) {
    const std::string eleven = soundHandshake(testMarkers(), "ABCDEFGHIJK", "CP949");
    const std::string expected =
        "[relay-start-marker]S"
        "ABCDEFGHIJK"
        "{relay-end-marker-!";
    EXPECT_EQ(eleven, expected);
    // 20 characters of start marker, the S, 11 of CID and 19 of end marker make 51.
    EXPECT_EQ(eleven.size(), 51u);

    // A CID of ten characters gives 50 bytes: it is not padded to eleven.
    EXPECT_EQ(soundHandshake(testMarkers(), "ABCDEFGHIJ", "CP949"),
              "[relay-start-marker]SABCDEFGHIJ{relay-end-marker-!");
    EXPECT_EQ(soundHandshake(testMarkers(), "ABCDEFGHIJ", "CP949").size(), 50u);

    // The CID crosses the wire in the legacy code page: two bytes per Hangul syllable in CP949.
    EXPECT_EQ(soundHandshake(testMarkers(), "\xEA\xB0\x80", "CP949"),
              "[relay-start-marker]S\xB0\xA1{relay-end-marker-!");
}

TEST(SoundLength, IsLittleEndianSigned) {
    const std::array<uint8_t, 4> ping{0, 0, 0, 0};
    const std::array<uint8_t, 4> junk{0x01, 0x02, 0x00, 0x00};
    const std::array<uint8_t, 4> negative{0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(encodeLength(0), ping);
    // 513 is 0x0201, so the low byte 01 comes first and 02 second. The value -1 has every bit set,
    // and decoding must give -1 again, not a large unsigned number.
    EXPECT_EQ(encodeLength(513), junk);
    EXPECT_EQ(encodeLength(-1), negative);
    EXPECT_EQ(decodeLength(junk), 513);
    EXPECT_EQ(decodeLength(negative), -1);
    // A packet may have 1 to 512 bytes. Zero is the keep-alive, while 513 and negative values fall
    // outside and are treated as junk.
    EXPECT_FALSE(isPacketLength(0));
    EXPECT_TRUE(isPacketLength(1));
    EXPECT_TRUE(isPacketLength(512));
    EXPECT_FALSE(isPacketLength(513));
    EXPECT_FALSE(isPacketLength(-1));
}

class CaptureRingTest : public ::testing::Test {
protected:
    void store(uint8_t tag, int32_t length = 3) {
        // The tag and its complement make the packets distinguishable, so a read from the wrong
        // slot shows up in the bytes.
        const uint8_t packet[3] = {tag, static_cast<uint8_t>(tag ^ 0xFF), 0x5A};
        // A negative length stands for an encoder error and is stored in a slot like a packet.
        ring_.store(packet, length);
    }

    std::vector<std::string> lines_;
    CaptureRing ring_{[this](const std::string& line) { lines_.push_back(line); }};
};

TEST_F(CaptureRingTest, EmptyRingGivesNothingAndStaysPut) {
    std::vector<uint8_t> bytes{9};
    EXPECT_FALSE(ring_.getBuffer(bytes));
    // An empty ring must leave the caller's buffer as it was and not clear it.
    EXPECT_EQ(bytes, std::vector<uint8_t>{9});
    EXPECT_EQ(ring_.getIndex(), 0);
    EXPECT_EQ(ring_.nowIndex(), 0);
}

// The ring has 513 slots, 0 to 512. After 512 stores the write position is 512; one more fills
// that slot and wraps it to 0. A limit wrong by one would lose slot 512 or write past it.
TEST_F(CaptureRingTest, The513thPacketGoesToSlot512AndTheNextToSlot0) {
    for (int i = 0; i < 512; ++i) {
        store(static_cast<uint8_t>(i));
    }
    EXPECT_EQ(ring_.nowIndex(), 512);
    std::vector<uint8_t> bytes;
    // Reads 511 packets so that slot 0 is free again before it is written a second time; the
    // packet in slot 511 stays unread and must come out first below.
    for (int i = 0; i < 511; ++i) {
        ASSERT_TRUE(ring_.getBuffer(bytes));
    }
    store(0xA1);  // the 513th: slot 512
    EXPECT_EQ(ring_.nowIndex(), 0);
    store(0xB2);  // the 514th: slot 0
    EXPECT_EQ(ring_.nowIndex(), 1);

    ASSERT_TRUE(ring_.getBuffer(bytes));
    EXPECT_EQ(bytes, (std::vector<uint8_t>{0xFF, 0x00, 0x5A}));  // the 512th (tag 511 & 0xFF)
    ASSERT_TRUE(ring_.getBuffer(bytes));
    EXPECT_EQ(bytes, (std::vector<uint8_t>{0xA1, 0x5E, 0x5A}));
    // The read position wraps in the same way as the write position, after slot 512 has been read.
    EXPECT_EQ(ring_.getIndex(), 0);
    ASSERT_TRUE(ring_.getBuffer(bytes));
    EXPECT_EQ(bytes, (std::vector<uint8_t>{0xB2, 0x4D, 0x5A}));
    EXPECT_FALSE(ring_.getBuffer(bytes));
}

TEST_F(CaptureRingTest, FailedEncodeIsLoggedAndSkipped) {
    store(1, -3);
    store(2);
    std::vector<uint8_t> bytes;
    EXPECT_FALSE(ring_.getBuffer(bytes));
    ASSERT_EQ(lines_.size(), 2u);
    EXPECT_TRUE(lines_[0].starts_with("UnderVista GetBuffer Exception : ")) << lines_[0];
    // The numbers are the slot being read (0), the write position after two stores (2) and the
    // stored length (-3).
    EXPECT_EQ(lines_[1], "UGE : 0,2,-3");
    // The failed slot was passed over by the first call although that call returned nothing, so a
    // bad packet cannot block those behind it.
    ASSERT_TRUE(ring_.getBuffer(bytes));
    EXPECT_EQ(bytes, (std::vector<uint8_t>{0x02, 0xFD, 0x5A}));
}

struct SettingsCase {
    const char* name;
    const char* text;  // nullptr: no file
    size_t packetSize;
    size_t bufferCount;
};

class SoundSettingsTable : public ::testing::TestWithParam<SettingsCase> {};

TEST_P(SoundSettingsTable, ReadsSoundIni) {
    const SettingsCase& c = GetParam();
    test::TempDir folder;
    if (c.text != nullptr) {
        // The temporary stream is destroyed at the end of this statement, which writes out and
        // closes the file before it is loaded.
        std::ofstream(folder.path() / "sound.ini") << c.text;
    }
    const SoundSettings settings = SoundSettings::load(folder.path());
    EXPECT_EQ(settings.packetSize, c.packetSize);
    EXPECT_EQ(settings.bufferCount, c.bufferCount);
}

// The buffer count has two defaults: 3 without a file, and 2 when the file exists but has no
// hdr_max_size key. A count of 9 is cut to 4. Packet sizes are held between 4 and 30720, so -7
// becomes 4 and 999999999 becomes 30720; a missing packet_size gives 1920.
INSTANTIATE_TEST_SUITE_P(
    Files, SoundSettingsTable,
    ::testing::Values(SettingsCase{"NoFile", nullptr, 1920, 3},
                      SettingsCase{"NoBufferKey", "[setup]\npacket_size=3840\n", 3840, 2},
                      SettingsCase{"Both", "[setup]\npacket_size=960\nhdr_max_size=4\n", 960, 4},
                      SettingsCase{"TooManyBuffers", "[setup]\nhdr_max_size=9\n", 1920, 4},
                      SettingsCase{"HugeOrOddPacket", "[setup]\npacket_size=999999999\n", 30720, 2},
                      SettingsCase{"NegativePacket", "[setup]\npacket_size=-7\n", 4, 2}),
    [](const ::testing::TestParamInfo<SettingsCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace rurovaz::ambrix
