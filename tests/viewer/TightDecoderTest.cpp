#include <turbojpeg.h>
#include <webp/encode.h>
#include <zlib.h>

#include <gtest/gtest.h>

#include "tests/support/LogCapture.h"
#include "tests/viewer/ScriptedStream.h"
#include "tests/viewer/StreamDeflater.h"
#include "viewer/core/TightDecoder.h"

namespace rurovaz::viewer::test {
namespace {

std::vector<uint8_t> compactLength(size_t n) {
    std::vector<uint8_t> out{static_cast<uint8_t>((n & 0x7F) | (n > 0x7F ? 0x80 : 0))};
    if (n > 0x7F) {
        out.push_back(static_cast<uint8_t>(n >> 7));  // below 2^14 in these tests
    }
    return out;
}

// n pixels of one 5-6-5 colour, little-endian.
std::vector<uint8_t> pixels(size_t n, uint16_t colour) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i < n; ++i) {
        out.push_back(static_cast<uint8_t>(colour));
        out.push_back(static_cast<uint8_t>(colour >> 8));
    }
    return out;
}

class TightDecoderTest : public ::testing::Test {
protected:
    void SetUp() override { framebuffer.resize(16, 16); }

    std::vector<uint8_t> pixelAt(int x, int y) {
        const uint8_t* p = framebuffer.row(y) + x * 4;
        return std::vector<uint8_t>(p, p + 4);
    }

    ScriptedStream stream;
    StreamReader reader{stream};
    Framebuffer framebuffer;
    TightDecoder decoder{reader, framebuffer};
    rurovaz::test::LogCapture log;
};

const std::vector<uint8_t> kRed{0, 0, 255, 2};
const std::vector<uint8_t> kGreen{0, 255, 0, 2};
const std::vector<uint8_t> kBlue{255, 0, 0, 2};

TEST_F(TightDecoderTest, AOnePixelCopyIsTwoUncompressedBytes) {
    stream.give({0x00, 0x00, 0xF8});  // control, then red
    EXPECT_TRUE(decoder.decode(Rect{3, 4, 1, 1}));
    EXPECT_EQ(stream.unread(), 0u);
    EXPECT_EQ(pixelAt(3, 4), kRed);
}

TEST_F(TightDecoderTest, From128BytesDataIsCompressedAtTheHigherThreshold) {
    decoder.setUncompressedThreshold(128);
    StreamDeflater zlib;
    // 8 x 8 copy-filter pixels: 128 bytes, compressed.
    const std::vector<uint8_t> packed = zlib.pack(pixels(64, 0x07E0));
    Bytes rect;
    rect.u8(0x00).raw(compactLength(packed.size())).raw(packed);
    // 63 x 1 with an 8-bit palette: 63 bytes, not compressed.
    rect.u8(0x40).u8(1).u8(2).raw(pixels(1, 0xF800)).raw(pixels(1, 0x07E0)).raw(pixels(1, 0x001F));
    for (int i = 0; i < 63; ++i) {
        rect.u8(static_cast<uint8_t>(i % 3));
    }
    stream.give(rect.data);
    framebuffer.resize(64, 16);
    EXPECT_TRUE(decoder.decode(Rect{0, 0, 8, 8}));
    EXPECT_TRUE(decoder.decode(Rect{0, 10, 63, 1}));
    EXPECT_EQ(stream.unread(), 0u);
    EXPECT_EQ(pixelAt(7, 7), kGreen);
    EXPECT_EQ(pixelAt(0, 10), kRed);
    EXPECT_EQ(pixelAt(1, 10), kGreen);
    EXPECT_EQ(pixelAt(62, 10), kBlue);
}

// 640 x 480 pixels, each red, green or blue at random: about 77 KB compressed, so the rectangle is read in more than
// one portion and inflated into more than one output buffer, and rows end across both seams.
TEST_F(TightDecoderTest, ALargeRectangleIsReadInPortionsAndEveryRowLands) {
    const int width = 640;
    const int height = 480;
    const uint16_t colours[3] = {0xF800, 0x07E0, 0x001F};
    const std::vector<uint8_t>* expected[3] = {&kRed, &kGreen, &kBlue};
    std::vector<int> picks;
    std::vector<uint8_t> rows;
    uint32_t state = 12345;
    for (int i = 0; i < width * height; ++i) {
        state = state * 1103515245u + 12345u;
        picks.push_back(static_cast<int>((state >> 16) % 3));
        const std::vector<uint8_t> one = pixels(1, colours[picks.back()]);
        rows.insert(rows.end(), one.begin(), one.end());
    }
    StreamDeflater zlib;
    const std::vector<uint8_t> packed = zlib.pack(rows);
    ASSERT_GT(packed.size(), TightDecoder::kInputPortion);
    const size_t n = packed.size();
    ASSERT_LT(n, size_t{1} << 21);
    Bytes rect;
    rect.u8(0x00).u8(static_cast<uint8_t>(n | 0x80)).u8(static_cast<uint8_t>(n >> 7 | 0x80));
    rect.u8(static_cast<uint8_t>(n >> 14)).raw(packed);
    stream.give(rect.data);
    framebuffer.resize(width, height);
    EXPECT_TRUE(decoder.decode(Rect{0, 0, width, height}));
    EXPECT_EQ(stream.unread(), 0u);
    for (int i = 0; i < width * height; ++i) {
        ASSERT_EQ(pixelAt(i % width, i / width), *expected[picks[static_cast<size_t>(i)]]) << "pixel " << i;
    }
}

TEST_F(TightDecoderTest, ATwoColourPaletteOverNinePixelsUsesTwoBytesARow) {
    Bytes rect;
    rect.u8(0x40).u8(1).u8(1).raw(pixels(1, 0x001F)).raw(pixels(1, 0xF800));
    rect.u8(0b10000000).u8(0b10000000);  // row 0: only the first and the ninth pixel are colour 1
    rect.u8(0b01000000).u8(0b00000000);  // row 1: only the second
    stream.give(rect.data);
    EXPECT_TRUE(decoder.decode(Rect{0, 0, 9, 2}));
    EXPECT_EQ(stream.unread(), 0u);
    EXPECT_EQ(pixelAt(0, 0), kRed);
    EXPECT_EQ(pixelAt(1, 0), kBlue);
    EXPECT_EQ(pixelAt(8, 0), kRed);
    EXPECT_EQ(pixelAt(0, 1), kBlue);
    EXPECT_EQ(pixelAt(1, 1), kRed);
}

// Twenty colours: rows with an index from 16 up take the look-ups, rows below 16 the shuffle of the first sixteen;
// a smaller palette after them leaves nothing of theirs behind.
TEST_F(TightDecoderTest, PalettesOfMoreThanSixteenColoursPickEachEntry) {
    const auto twentyColours = [] {
        Bytes palette;
        palette.u8(0x40).u8(1).u8(19);
        for (int i = 0; i < 20; ++i) {
            palette.raw(pixels(1, i == 15 ? 0x001F : i == 16 ? 0xF800 : i == 19 ? 0x07E0 : 0x0000));
        }
        return palette.data;
    };
    Bytes rects;
    rects.raw(twentyColours()).u8(16).u8(15).u8(19).u8(0);  // 4 bytes: uncompressed
    rects.raw(twentyColours()).u8(15).u8(0);
    // Three colours after twenty: index 19 is beyond them, black, not the green the larger palette had there.
    rects.u8(0x40).u8(1).u8(2).raw(pixels(3, 0xF800)).u8(19).u8(1);
    stream.give(rects.data);
    EXPECT_TRUE(decoder.decode(Rect{0, 0, 4, 1}));
    EXPECT_TRUE(decoder.decode(Rect{0, 1, 2, 1}));
    EXPECT_FALSE(decoder.decode(Rect{0, 2, 2, 1}));
    EXPECT_EQ(stream.unread(), 0u);
    const std::vector<uint8_t> black{0, 0, 0, 2};
    EXPECT_EQ(pixelAt(0, 0), kRed);
    EXPECT_EQ(pixelAt(1, 0), kBlue);
    EXPECT_EQ(pixelAt(2, 0), kGreen);
    EXPECT_EQ(pixelAt(3, 0), black);
    EXPECT_EQ(pixelAt(0, 1), kBlue);
    EXPECT_EQ(pixelAt(1, 1), black);
    EXPECT_EQ(pixelAt(0, 2), (std::vector<uint8_t>{0, 0, 0, 0}));  // no colour's unused byte either
    EXPECT_EQ(pixelAt(1, 2), kRed);
}

TEST_F(TightDecoderTest, ResetBitsStartTheStreamsAfresh) {
    StreamDeflater first;
    StreamDeflater second;  // a new agent-side stream: only decodable after the viewer's reset
    const std::vector<uint8_t> a = first.pack(pixels(16, 0xF800));
    const std::vector<uint8_t> b = second.pack(pixels(16, 0x001F));
    Bytes rects;
    rects.u8(0x00).raw(compactLength(a.size())).raw(a);
    rects.u8(0x0F).raw(compactLength(b.size())).raw(b);  // resets all four, then stream 0 again
    stream.give(rects.data);
    EXPECT_TRUE(decoder.decode(Rect{0, 0, 16, 1}));
    EXPECT_TRUE(decoder.decode(Rect{0, 1, 16, 1}));
    EXPECT_EQ(pixelAt(15, 0), kRed);
    EXPECT_EQ(pixelAt(15, 1), kBlue);
}

// A 16 x 16 test picture as framebuffer pixels (blue, green, red, unused): smooth ramps that JPEG keeps well.
std::vector<uint8_t> rampPicture(int width, int height) {
    std::vector<uint8_t> out;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            out.insert(out.end(), {static_cast<uint8_t>(x * 12), static_cast<uint8_t>(y * 12),
                                   static_cast<uint8_t>(200 - x * 6), 0xFF});
        }
    }
    return out;
}

std::vector<uint8_t> jpegOf(const std::vector<uint8_t>& bgrx, int width, int height) {
    tjhandle handle = tjInitCompress();
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    tjCompress2(handle, bgrx.data(), width, width * 4, height, TJPF_BGRX, &jpeg, &size, TJSAMP_444, 95, 0);
    std::vector<uint8_t> out(jpeg, jpeg + size);
    tjFree(jpeg);
    tjDestroy(handle);
    return out;
}

// Lossless WebP whose decoded RGBA byte positions carry the framebuffer's blue, green, red, unused.
std::vector<uint8_t> webpOf(const std::vector<uint8_t>& bgrx, int width, int height) {
    uint8_t* webp = nullptr;
    const size_t size = WebPEncodeLosslessRGBA(bgrx.data(), width, height, width * 4, &webp);
    std::vector<uint8_t> out(webp, webp + size);
    WebPFree(webp);
    return out;
}

std::vector<uint8_t> areaOf(Framebuffer& framebuffer, const Rect& rect) {
    std::vector<uint8_t> out;
    for (int y = rect.y; y < rect.y + rect.height; ++y) {
        const uint8_t* row = framebuffer.row(y) + rect.x * 4;
        out.insert(out.end(), row, row + rect.width * 4);
    }
    return out;
}

TEST_F(TightDecoderTest, JpegIsDrawnAtTheRectanglesPlace) {
    const std::vector<uint8_t> source = rampPicture(8, 8);
    const std::vector<uint8_t> jpeg = jpegOf(source, 8, 8);
    stream.give(Bytes().u8(0x90).raw(compactLength(jpeg.size())).raw(jpeg).data);
    EXPECT_TRUE(decoder.decode(Rect{4, 6, 8, 8}));
    EXPECT_EQ(stream.unread(), 0u);
    const std::vector<uint8_t> drawn = areaOf(framebuffer, Rect{4, 6, 8, 8});
    for (size_t i = 0; i < drawn.size(); ++i) {
        if (i % 4 != 3) {  // the unused byte is never shown
            EXPECT_NEAR(drawn[i], source[i], 6) << "byte " << i;
        }
    }
    EXPECT_EQ(pixelAt(3, 6), (std::vector<uint8_t>{0, 0, 0, 0}));  // nothing beside the rectangle
}

TEST_F(TightDecoderTest, ControlByte0x30IsLosslessWebpCopiedAsItIs) {
    const std::vector<uint8_t> source = rampPicture(5, 3);
    const std::vector<uint8_t> webp = webpOf(source, 5, 3);
    stream.give(Bytes().u8(0x30).raw(compactLength(webp.size())).raw(webp).data);
    EXPECT_TRUE(decoder.decode(Rect{2, 2, 5, 3}));
    EXPECT_EQ(stream.unread(), 0u);
    EXPECT_EQ(areaOf(framebuffer, Rect{2, 2, 5, 3}), source);
}

TEST_F(TightDecoderTest, PicturesOfAnotherSizeAreReadButNotDrawn) {
    const std::vector<uint8_t> jpeg = jpegOf(rampPicture(8, 8), 8, 8);
    const std::vector<uint8_t> webp = webpOf(rampPicture(4, 4), 4, 4);
    Bytes rects;
    rects.u8(0x90).raw(compactLength(jpeg.size())).raw(jpeg);
    rects.u8(0x30).raw(compactLength(webp.size())).raw(webp);
    rects.u8(0x80).raw(pixels(1, 0xF800));
    stream.give(rects.data);
    EXPECT_FALSE(decoder.decode(Rect{0, 0, 8, 7}));
    EXPECT_TRUE(log.contains("JPEG picture of 8x8 for a 8x7 rectangle"));
    EXPECT_FALSE(decoder.decode(Rect{0, 0, 5, 4}));
    EXPECT_TRUE(log.contains("WebP picture of 4x4 for a 5x4 rectangle"));
    EXPECT_EQ(pixelAt(0, 0), (std::vector<uint8_t>{0, 0, 0, 0}));
    EXPECT_TRUE(decoder.decode(Rect{0, 0, 1, 1}));  // the stream is still in step
    EXPECT_EQ(pixelAt(0, 0), kRed);
}

TEST_F(TightDecoderTest, BrokenPicturesAreLoggedAndLeaveThePicture) {
    const struct {
        uint8_t control;
        const char* line;
    } cases[] = {{0x90, "Decompress Error = "}, {0x30, "WebPGetFeatures Error "}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        stream.give(Bytes().u8(c.control).u8(4).text("junk").data);
        EXPECT_FALSE(decoder.decode(Rect{0, 0, 2, 2}));
        EXPECT_TRUE(log.contains(c.line));
        EXPECT_EQ(stream.unread(), 0u);
    }
}

// Components (red, green, blue) of a 2 x 2 picture and, worked out by hand, what the agent sends for each:
// the difference from left + above - above-left, clamped, each component modulo its range.
//   (1,2,3)  predicted (0,0,0)  sends (1,2,3)    = 0x0843
//   (4,6,5)  predicted (1,2,3)  sends (3,4,2)    = 0x1882
//   (2,2,2)  predicted (1,2,3)  sends (1,0,31)   = 0x081F
//   (31,63,0) predicted left + above - above-left = (5,6,4)  sends (26,57,28) = 0xD73C
TEST_F(TightDecoderTest, GradientFilterRebuildsEachComponentFromItsNeighbours) {
    Bytes rect;
    rect.u8(0x40).u8(2).raw(pixels(1, 0x0843)).raw(pixels(1, 0x1882)).raw(pixels(1, 0x081F)).raw(pixels(1, 0xD73C));
    stream.give(rect.data);
    EXPECT_TRUE(decoder.decode(Rect{1, 1, 2, 2}));
    EXPECT_EQ(stream.unread(), 0u);
    EXPECT_TRUE(log.contains("TIGHT_FILTER_GRADIENT"));
    // Each component c of range m is c * 255 / m.
    EXPECT_EQ(pixelAt(1, 1), (std::vector<uint8_t>{24, 8, 8, 2}));
    EXPECT_EQ(pixelAt(2, 1), (std::vector<uint8_t>{41, 24, 32, 2}));
    EXPECT_EQ(pixelAt(1, 2), (std::vector<uint8_t>{16, 8, 16, 2}));
    EXPECT_EQ(pixelAt(2, 2), (std::vector<uint8_t>{0, 255, 255, 2}));
}

TEST_F(TightDecoderTest, Control0x70IsStreamThreeWithAFilterByte) {
    StreamDeflater streamThree;
    const std::vector<uint8_t> packed = streamThree.pack(pixels(16, 0x001F));
    Bytes rects;
    rects.u8(0x70).u8(0).raw(compactLength(packed.size())).raw(packed);
    stream.give(rects.data);
    EXPECT_TRUE(decoder.decode(Rect{0, 3, 16, 1}));
    EXPECT_TRUE(log.contains("TIGHT_FILTER_COPY"));
    EXPECT_EQ(pixelAt(15, 3), kBlue);
    // Stream 3 kept its dictionary: its next piece (from the same agent stream) inflates; stream 0 was never started.
    const std::vector<uint8_t> more = streamThree.pack(pixels(16, 0xF800));
    stream.give(Bytes().u8(0x70).u8(0).raw(compactLength(more.size())).raw(more).data);
    EXPECT_TRUE(decoder.decode(Rect{0, 4, 16, 1}));
    EXPECT_EQ(pixelAt(0, 4), kRed);
}

TEST_F(TightDecoderTest, DataBeyondWhatTheRectangleNeedsIsRefused) {
    StreamDeflater zlib;
    const std::vector<uint8_t> tooMuch = zlib.pack(pixels(32, 0xF800));  // two rows for a one-row rectangle
    Bytes rects;
    rects.u8(0x00).raw(compactLength(tooMuch.size())).raw(tooMuch);
    rects.u8(0x01).u8(0xFF).u8(0x7F);  // 16383 compressed bytes announced for 32 bytes of rows: skipped whole
    rects.zeros(16383);
    rects.u8(0x80).raw(pixels(1, 0x07E0));
    stream.give(rects.data);
    EXPECT_FALSE(decoder.decode(Rect{0, 0, 16, 1}));
    EXPECT_TRUE(log.contains("more data than the rectangle needs"));
    EXPECT_FALSE(decoder.decode(Rect{0, 1, 16, 1}));
    EXPECT_TRUE(log.contains("16383 compressed bytes for 32 bytes of rows"));
    EXPECT_TRUE(decoder.decode(Rect{0, 2, 1, 1}));
    EXPECT_EQ(stream.unread(), 0u);
    EXPECT_EQ(pixelAt(0, 2), kGreen);
    EXPECT_EQ(pixelAt(0, 1), (std::vector<uint8_t>{0, 0, 0, 0}));
}

TEST_F(TightDecoderTest, APaletteIndexBeyondTheColoursIsRefused) {
    Bytes rect;
    rect.u8(0x40).u8(1).u8(2).raw(pixels(3, 0xF800)).u8(0).u8(3).u8(1);  // three colours, index 3
    stream.give(rect.data);
    EXPECT_FALSE(decoder.decode(Rect{0, 0, 3, 1}));
    EXPECT_TRUE(log.contains("palette index beyond the 3 colours"));
    EXPECT_EQ(pixelAt(1, 0), (std::vector<uint8_t>{0, 0, 0, 0}));
    EXPECT_EQ(stream.unread(), 0u);
}

TEST_F(TightDecoderTest, BadValuesAbandonTheRectangle) {
    const struct {
        std::vector<uint8_t> bytes;
        const char* line;
    } cases[] = {
        {{0xA0}, "Tight encoding: bad subencoding value received."},
        {{0x40, 7}, "Tight encoding: unknown filter code received."},
        {{0x40, 1, 0, 0x00, 0xF8}, "Tight encoding: error receiving palette."},
        {{0x00, 0x00}, "Tight encoding: bad data received from server."},
        {{0x00, 0x04, 0xFF, 0xFF, 0xFF, 0xFF}, "zlib inflate() error: incorrect header check."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        stream.give(c.bytes);
        EXPECT_FALSE(decoder.decode(Rect{0, 0, 16, 16}));
        EXPECT_TRUE(log.contains(c.line));
        EXPECT_EQ(stream.unread(), 0u);
    }
}

TEST_F(TightDecoderTest, RectanglesOutsideThePictureAreReadButNotDrawn) {
    const Rect outside[] = {{10, 10, 7, 1}, {0, 15, 1, 2}, {16, 0, 1, 1}, {0, 0, 60000, 60000}};
    for (const Rect& rect : outside) {
        SCOPED_TRACE(rect.width);
        stream.give({0x80, 0x00, 0xF8});
        EXPECT_FALSE(decoder.decode(rect));
        EXPECT_TRUE(log.contains("lies outside the 16x16 picture"));
        EXPECT_EQ(stream.unread(), 0u);
    }
    EXPECT_EQ(pixelAt(15, 15), (std::vector<uint8_t>{0, 0, 0, 0}));
    EXPECT_EQ(pixelAt(10, 10), (std::vector<uint8_t>{0, 0, 0, 0}));
}

}  // namespace
}  // namespace rurovaz::viewer::test
