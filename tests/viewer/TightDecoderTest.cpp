#include <zlib.h>

#include <gtest/gtest.h>

#include "tests/support/LogCapture.h"
#include "tests/viewer/ScriptedStream.h"
#include "viewer/core/TightDecoder.h"

namespace rurovaz::viewer::test {
namespace {

// One zlib stream across rectangles, as the agent keeps it; each piece ends with a sync flush.
class Deflater {
public:
    Deflater() { deflateInit(&stream_, Z_DEFAULT_COMPRESSION); }
    ~Deflater() { deflateEnd(&stream_); }
    std::vector<uint8_t> pack(std::vector<uint8_t> data) {
        std::vector<uint8_t> out(data.size() + 64);
        stream_.next_in = data.data();
        stream_.avail_in = static_cast<uInt>(data.size());
        stream_.next_out = out.data();
        stream_.avail_out = static_cast<uInt>(out.size());
        deflate(&stream_, Z_SYNC_FLUSH);
        out.resize(out.size() - stream_.avail_out);
        return out;
    }

private:
    z_stream stream_{};
};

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
    Deflater zlib;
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

TEST_F(TightDecoderTest, ResetBitsStartTheStreamsAfresh) {
    Deflater first;
    Deflater second;  // a new agent-side stream: only decodable after the viewer's reset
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

TEST_F(TightDecoderTest, KindsThatAreNotDrawnAreStillReadWhole) {
    Deflater zlib;
    const std::vector<uint8_t> gradient = zlib.pack(pixels(16, 0x1234));
    Bytes rects;
    rects.u8(0x30).u8(3).text("abc");                                        // WebP
    rects.u8(0x90).u8(2).text("xy");                                         // JPEG
    rects.u8(0x40).u8(2).raw(compactLength(gradient.size())).raw(gradient);  // gradient filter
    rects.u8(0x80).raw(pixels(1, 0x07E0));                                   // then a fill that must parse
    stream.give(rects.data);
    EXPECT_TRUE(decoder.decode(Rect{0, 0, 4, 4}));
    EXPECT_TRUE(decoder.decode(Rect{0, 0, 4, 4}));
    EXPECT_TRUE(decoder.decode(Rect{0, 0, 16, 1}));
    EXPECT_TRUE(decoder.decode(Rect{0, 0, 2, 2}));
    EXPECT_EQ(stream.unread(), 0u);
    EXPECT_EQ(pixelAt(1, 1), kGreen);
    EXPECT_EQ(pixelAt(5, 0), (std::vector<uint8_t>{0, 0, 0, 0}));  // the gradient drew nothing
    EXPECT_TRUE(log.contains("TIGHT_FILTER_GRADIENT"));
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
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        stream.give(c.bytes);
        EXPECT_FALSE(decoder.decode(Rect{0, 0, 16, 16}));
        EXPECT_TRUE(log.contains(c.line));
        EXPECT_EQ(stream.unread(), 0u);
    }
}

TEST_F(TightDecoderTest, RectanglesReachingOutsideThePictureAreClipped) {
    stream.give({0x80, 0x00, 0xF8});
    EXPECT_TRUE(decoder.decode(Rect{10, 10, 60000, 60000}));
    EXPECT_EQ(pixelAt(15, 15), kRed);
    EXPECT_EQ(pixelAt(9, 9), (std::vector<uint8_t>{0, 0, 0, 0}));
}

}  // namespace
}  // namespace rurovaz::viewer::test
