#include <zlib.h>

#include <QImage>
#include <QString>

#include <gtest/gtest.h>

#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"
#include "tests/viewer/ScriptedStream.h"
#include "tests/viewer/SessionFixture.h"
#include "tools/agent-sim/TightEncoder.h"
#include "tools/agent-sim/UpdateWriter.h"
#include "tools/rfb-replay/Replay.h"

namespace rurovaz::viewer::test {
namespace {

using agentsim::Area;
using agentsim::Picture565;
using agentsim::TightEncoder;
using agentsim::TightKind;
using agentsim::UpdateWriter;
using agentsim::WireForm;

const CipherSeeds kSeeds{0x1234, 0x5678, 0x9ABC, 0xDEF0, 0x1357};

std::vector<uint8_t> pixelAt(Framebuffer& framebuffer, int x, int y) {
    const uint8_t* p = framebuffer.row(y) + x * 4;
    return std::vector<uint8_t>(p, p + 4);
}

const std::vector<uint8_t> kRed{0, 0, 255, 2};
const std::vector<uint8_t> kBlue{255, 0, 0, 2};

// A product-form recording: two updates whose headers carry the mask of a session keyed with kSeeds.
class ProductReplayTest : public ::testing::Test {
protected:
    void SetUp() override {
        SealedCipher agentView(settings.cipher);
        agentView.rekey(kSeeds);
        UpdateWriter writer(WireForm::Product, agentView.rectangleMask());
        TightEncoder encoder(128);
        const Picture565 red{4, 4, std::vector<uint16_t>(16, 0xF800)};
        const Picture565 blue{4, 4, std::vector<uint16_t>(16, 0x001F)};
        stream = writer.begin(1).tight({0, 0, 4, 4}, encoder.encode(red, {0, 0, 4, 4}, TightKind::Fill)).take();
        firstUpdateEnd = stream.size();
        const std::vector<uint8_t> second =
            writer.begin(1).tight({2, 2, 4, 4}, encoder.encode(blue, {0, 0, 4, 4}, TightKind::Copy)).take();
        stream.insert(stream.end(), second.begin(), second.end());
    }

    replay::ReplayOptions options() const {
        replay::ReplayOptions o;
        o.seeds = kSeeds;
        o.width = 8;
        o.height = 8;
        return o;
    }

    ServiceSettings settings = testSettings();
    std::vector<uint8_t> stream;
    size_t firstUpdateEnd = 0;
};

TEST_F(ProductReplayTest, PlaysEveryUpdateAndShowsThePictureAtTheAskedOffsets) {
    replay::Replay replay(options(), settings.cipher);
    std::vector<std::vector<uint8_t>> seen;
    const replay::ReplayResult result =
        replay.run(stream, {1, firstUpdateEnd}, [&](uint64_t) { seen.push_back(pixelAt(replay.framebuffer(), 3, 3)); });
    EXPECT_EQ(result.updates, 2u);
    EXPECT_EQ(result.pixels, 32u);
    EXPECT_EQ(result.bytes, stream.size());
    EXPECT_FALSE(result.truncated);
    // Both offsets lie within the first update: the picture after it, before the second.
    EXPECT_EQ(seen, (std::vector<std::vector<uint8_t>>{kRed, kRed}));
    EXPECT_EQ(pixelAt(replay.framebuffer(), 3, 3), kBlue);
    EXPECT_EQ(pixelAt(replay.framebuffer(), 1, 1), kRed);
}

TEST_F(ProductReplayTest, AStreamCutInsideAMessageKeepsWhatWasDrawn) {
    rurovaz::test::LogCapture log;
    stream.resize(stream.size() - 3);
    replay::Replay replay(options(), settings.cipher);
    const replay::ReplayResult result = replay.run(stream);
    EXPECT_TRUE(result.truncated);
    EXPECT_EQ(result.updates, 1u);
    EXPECT_EQ(result.bytes, firstUpdateEnd);
    EXPECT_EQ(pixelAt(replay.framebuffer(), 1, 1), kRed);
    EXPECT_TRUE(log.contains("the stream ends inside a message"));
}

TEST_F(ProductReplayTest, TheFinalPictureIsWrittenAsPng) {
    rurovaz::test::TempDir folder;
    replay::Replay replay(options(), settings.cipher);
    replay.run(stream);
    const std::string path = (folder.path() / "final.png").string();
    ASSERT_TRUE(replay::writePng(replay.framebuffer(), path));
    const QImage png(QString::fromStdString(path));
    ASSERT_EQ(png.size(), QSize(8, 8));
    EXPECT_EQ(png.pixel(1, 1), qRgb(255, 0, 0));
    EXPECT_EQ(png.pixel(5, 5), qRgb(0, 0, 255));
    EXPECT_EQ(png.pixel(7, 0), qRgb(0, 0, 0));
}

// The public form, by hand: big-endian headers without mask, the 12-byte threshold at level 26, control 0x30 as
// basic compression on stream 3 without a filter byte, and Bell, ServerCutText and SetColourMapEntries passed over.
TEST(StandardReplayTest, ReadsThePublicTightForm) {
    std::vector<uint8_t> row;
    for (int i = 0; i < 7; ++i) {
        row.insert(row.end(), {0x00, 0xF8});  // red, 14 bytes: compressed at this threshold
    }
    z_stream z{};
    deflateInit(&z, Z_DEFAULT_COMPRESSION);
    std::vector<uint8_t> packed(128);
    z.next_in = row.data();
    z.avail_in = static_cast<uInt>(row.size());
    z.next_out = packed.data();
    z.avail_out = static_cast<uInt>(packed.size());
    deflate(&z, Z_SYNC_FLUSH);
    packed.resize(packed.size() - z.avail_out);
    deflateEnd(&z);

    Bytes stream;
    stream.u8(2);                               // Bell
    stream.u8(3).zeros(3).u32(3).text("abc");   // ServerCutText
    stream.u8(1).u8(0).u16(0).u16(1).zeros(6);  // SetColourMapEntries, one colour
    stream.u8(0).u8(0).u16(1);                  // FramebufferUpdate, one rectangle
    stream.u16(1).u16(2).u16(7).u16(1).u32(7);  // at (1, 2), 7 x 1, Tight
    stream.u8(0x30).u8(static_cast<uint8_t>(packed.size())).raw(packed);

    replay::ReplayOptions options;
    options.standardForm = true;
    options.width = 8;
    options.height = 4;
    replay::Replay replay(options, CipherConstants{});
    const replay::ReplayResult result = replay.run(stream.data);
    EXPECT_EQ(result.updates, 1u);
    EXPECT_EQ(result.bytes, stream.data.size());
    EXPECT_EQ(pixelAt(replay.framebuffer(), 1, 2), kRed);
    EXPECT_EQ(pixelAt(replay.framebuffer(), 7, 2), kRed);
    EXPECT_EQ(pixelAt(replay.framebuffer(), 0, 2), (std::vector<uint8_t>{0, 0, 0, 0}));
}

// A 32-bit session of a standard server: Raw, Hextile and CopyRect, then a new desktop size that the update goes on
// after, and a cursor shape in 32-bit pixels.
TEST(StandardReplayTest, ReadsThirtyTwoBitPixelsAndTheAddedEncodings) {
    Bytes stream;
    stream.u8(0).u8(0).u16(3);
    stream.u16(0).u16(0).u16(1).u16(1).u32(0).u32le(0x000000FF);  // Raw: blue at (0, 0)
    stream.u16(1).u16(0).u16(2).u16(2).u32(5);                    // Hextile: one tile, background green
    stream.u8(2).u32le(0x0000FF00);
    stream.u16(3).u16(3).u16(1).u16(1).u32(1).u16(0).u16(0);  // CopyRect: (0, 0) to (3, 3)
    const size_t firstUpdate = stream.data.size();
    stream.u8(0).u8(0).u16(3);
    stream.u16(0).u16(0).u16(6).u16(5).u32(static_cast<uint32_t>(-223));  // DesktopSize, then more rectangles
    stream.u16(5).u16(4).u16(1).u16(1).u32(0).u32le(0x00FF0000);          // red in the new picture's corner
    stream.u16(0).u16(0).u16(1).u16(1).u32(static_cast<uint32_t>(-239)).u32le(0x00FFFFFF).u8(0x80);

    replay::ReplayOptions options;
    options.standardForm = true;
    options.pixelFormat = PixelFormat::TrueColour32;
    options.width = 4;
    options.height = 4;
    replay::Replay replay(options, CipherConstants{});
    const replay::ReplayResult first = replay.run(std::span(stream.data).first(firstUpdate));
    EXPECT_EQ(first.updates, 1u);
    EXPECT_EQ(pixelAt(replay.framebuffer(), 0, 0), (std::vector<uint8_t>{255, 0, 0, 0}));
    EXPECT_EQ(pixelAt(replay.framebuffer(), 2, 1), (std::vector<uint8_t>{0, 255, 0, 0}));
    EXPECT_EQ(pixelAt(replay.framebuffer(), 3, 3), (std::vector<uint8_t>{255, 0, 0, 0}));

    const replay::ReplayResult all = replay.run(stream.data);
    EXPECT_EQ(all.updates, 2u);
    EXPECT_FALSE(all.truncated);
    EXPECT_EQ(replay.framebuffer().width(), 6);
    EXPECT_EQ(pixelAt(replay.framebuffer(), 5, 4), (std::vector<uint8_t>{0, 0, 255, 0}));
}

// Streams that x11vnc and Xvnc sent (tools/vnc-record, 480 x 360, 32-bit, a scrolling terminal and a moving
// picture; xvnc-tls-tight through VeNCrypt's TLSVnc, the terminal alone) replay whole, every message read and
// something drawn.
TEST(StandardReplayTest, RecordingsOfRealServersReplayWhole) {
    for (const char* name : {"x11vnc-tight", "x11vnc-zrle", "x11vnc-hextile", "xvnc-tight", "xvnc-zrle", "xvnc-hextile",
                             "xvnc-tls-tight"}) {
        SCOPED_TRACE(name);
        const std::string bytes = rurovaz::test::fileContents(std::filesystem::path(RUROVAZ_VNC_RECORDINGS_DIR) /
                                                              (std::string(name) + ".rfb"));
        ASSERT_FALSE(bytes.empty());
        replay::ReplayOptions options;
        options.standardForm = true;
        options.pixelFormat = PixelFormat::TrueColour32;
        options.width = 480;
        options.height = 360;
        replay::Replay replay(options, CipherConstants{});
        const replay::ReplayResult result =
            replay.run(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
        EXPECT_GT(result.updates, 30u);
        EXPECT_EQ(result.bytes, bytes.size());
        EXPECT_FALSE(result.truncated);
        EXPECT_GT(result.pixels, 480u * 360u);
        // The root's blue (0x336699) where no window goes.
        const std::vector<uint8_t> corner = pixelAt(replay.framebuffer(), 470, 10);
        EXPECT_EQ(std::vector<uint8_t>(corner.begin(), corner.begin() + 3), (std::vector<uint8_t>{0x99, 0x66, 0x33}));
    }
}

TEST(StandardReplayTest, AMessageTheFormDoesNotHaveStopsTheReplay) {
    replay::ReplayOptions options;
    options.width = 4;
    options.height = 4;
    const ServiceSettings settings = testSettings();
    replay::Replay replay(options, settings.cipher);
    const std::vector<uint8_t> bell{2, 0};  // the product form has no Bell
    try {
        replay.run(bell);
        ADD_FAILURE() << "the message was replayed";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "server message 2 at offset 0 is not replayed");
    }
}

}  // namespace
}  // namespace rurovaz::viewer::test
