#include <gtest/gtest.h>

#include <optional>

#include "tests/viewer/DecoderInputs.h"
#include "tests/viewer/ScriptedStream.h"
#include "tests/viewer/SessionFixture.h"
#include "tests/viewer/StreamDeflater.h"
#include "viewer/core/SessionError.h"
#include "viewer/core/UpdateDecoder.h"

namespace rurovaz::viewer::test {
namespace {

// Colours as the framebuffer holds them (blue, green, red, unused) and as a
// 32-bit server sends them: the same four bytes, little-endian.
constexpr uint32_t kRed = 0x00FF0000;
constexpr uint32_t kGreen = 0x0000FF00;
constexpr uint32_t kBlue = 0x000000FF;
constexpr uint32_t kGrey = 0x00808080;

// Updates of a standard server in its public form: plain big-endian headers.
class StandardDecoderTest : public ::testing::Test, protected DecoderInputs {
protected:
    void SetUp() override {
        decoder.setStandardForm(true);
        decoder.setPixelFormat(PixelFormat::TrueColour32);
        framebuffer.resize(80, 70);
    }

    static Bytes update(uint16_t rectangles) { return std::move(Bytes().u8(0).u16(rectangles)); }
    static void header(Bytes& out, uint16_t x, uint16_t y, uint16_t w, uint16_t h, int32_t encoding) {
        out.u16(x).u16(y).u16(w).u16(h).u32(static_cast<uint32_t>(encoding));
    }
    static void pixel32(Bytes& out, uint32_t colour) { out.u32le(colour); }
    // ZRLE's three-byte pixel: the low three bytes of the 32-bit pixel.
    static void compact(Bytes& out, uint32_t colour) {
        out.u8(static_cast<uint8_t>(colour))
            .u8(static_cast<uint8_t>(colour >> 8))
            .u8(static_cast<uint8_t>(colour >> 16));
    }

    uint32_t at(int x, int y) {
        const uint8_t* p = framebuffer.row(y) + x * 4;
        return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16;
    }
    void expectArea(const Rect& area, uint32_t colour) {
        for (int y = area.y; y < area.y + area.height; ++y) {
            for (int x = area.x; x < area.x + area.width; ++x) {
                ASSERT_EQ(at(x, y), colour) << "at " << x << "," << y;
            }
        }
    }

    std::string decodeError(const std::vector<uint8_t>& bytes) {
        stream.give(bytes);
        try {
            decoder.decode();
        } catch (const SessionError& e) {
            return e.what();
        }
        return "accepted";
    }

    // Deflates with one stream for the whole test, as a server does for its session.
    std::vector<uint8_t> deflated(const std::vector<uint8_t>& data) { return deflater_->pack(data); }
    void zrle(Bytes& out, const std::vector<uint8_t>& tiles) {
        const std::vector<uint8_t> data = deflated(tiles);
        out.u32(static_cast<uint32_t>(data.size())).raw(data);
    }

    std::optional<StreamDeflater> deflater_{std::in_place, 6};
};

TEST_F(StandardDecoderTest, RawRowsInBothPixelFormats) {
    Bytes u = update(1);
    header(u, 3, 4, 2, 1, encoding::kRaw);
    pixel32(u, kRed);
    pixel32(u, 0x00123456);
    stream.give(u.data);
    const UpdateResult result = decoder.decode();
    EXPECT_EQ(at(3, 4), kRed);
    EXPECT_EQ(at(4, 4), 0x00123456u);
    EXPECT_EQ(result.drawn, (std::vector<Rect>{Rect{3, 4, 2, 1}}));

    decoder.setPixelFormat(PixelFormat::Rgb565);
    Bytes small = update(1);
    header(small, 0, 0, 2, 1, encoding::kRaw);
    small.u8(0x00).u8(0xF8).u8(0x1F).u8(0x00);  // 5-6-5 red and blue, little-endian
    stream.give(small.data);
    decoder.decode();
    EXPECT_EQ(at(0, 0), kRed);
    EXPECT_EQ(at(1, 0), kBlue);
}

TEST_F(StandardDecoderTest, HextileTilesOfEveryKind) {
    // 20 x 18 at (1, 1): tiles of 16 x 16, 4 x 16, 16 x 2 and 4 x 2, in rows.
    Bytes u = update(1);
    header(u, 1, 1, 20, 18, encoding::kHextile);
    // Tile 1: background grey, foreground red, two sub-rectangles; the second reaches past the tile and is cut.
    u.u8(2 | 4 | 8);
    pixel32(u, kGrey);
    pixel32(u, kRed);
    u.u8(2).u8(0x00).u8(0x11).u8(0xEE).u8(0x33);  // 2 x 2 at (0, 0); 4 x 4 at (14, 14)
    // Tile 2: background and foreground carried over from tile 1; one sub-rectangle, 1 x 1 at (1, 0).
    u.u8(8).u8(1).u8(0x10).u8(0x00);
    // Tile 3: raw, 16 x 2 blue pixels.
    u.u8(1);
    for (int i = 0; i < 16 * 2; ++i) {
        pixel32(u, kBlue);
    }
    // Tile 4: background green, one coloured sub-rectangle, blue at (0, 0).
    u.u8(2 | 8 | 16);
    pixel32(u, kGreen);
    u.u8(1);
    pixel32(u, kBlue);
    u.u8(0x00).u8(0x00);
    stream.give(u.data);
    decoder.decode();
    EXPECT_EQ(stream.unread(), 0u);

    expectArea(Rect{1, 1, 2, 2}, kRed);
    EXPECT_EQ(at(3, 1), kGrey);
    expectArea(Rect{15, 15, 2, 2}, kRed);  // cut at the tile's edge (x 16, y 16 are its last)
    EXPECT_EQ(at(14, 14), kGrey);
    EXPECT_EQ(at(17, 1), kGrey);
    EXPECT_EQ(at(18, 1), kRed);
    EXPECT_EQ(at(20, 16), kGrey);
    expectArea(Rect{1, 17, 16, 2}, kBlue);
    EXPECT_EQ(at(17, 17), kBlue);
    expectArea(Rect{18, 17, 3, 1}, kGreen);
    expectArea(Rect{17, 18, 4, 1}, kGreen);
    EXPECT_EQ(at(0, 0), 0u);  // outside the rectangle nothing changed
    EXPECT_EQ(at(21, 1), 0u);
}

TEST_F(StandardDecoderTest, ZrleTilesOfEveryKindOnOneStream) {
    // 70 x 3 at (0, 0): a 64 x 3 tile and a 6 x 3 tile; then a second rectangle on the same zlib stream.
    Bytes tiles;
    tiles.u8(128);  // plain run-length: 100 red, then the rest (92) green
    compact(tiles, kRed);
    tiles.u8(99);
    compact(tiles, kGreen);
    tiles.u8(91);
    tiles.u8(2);  // packed palette of 2: rows of 6 one-bit indexes, each padded to a byte
    compact(tiles, kBlue);
    compact(tiles, kGrey);
    tiles.u8(0b10000000).u8(0b01000000).u8(0b00000100);
    Bytes u = update(2);
    header(u, 0, 0, 70, 3, encoding::kZrle);
    zrle(u, tiles.data);

    Bytes second;
    second.u8(128 + 3);  // palette run-length of 3 colours: index 2 alone, then index 1 in a run of 3
    compact(second, kRed);
    compact(second, kGreen);
    compact(second, kBlue);
    second.u8(2).u8(0x80 | 1).u8(2);
    header(u, 0, 10, 4, 1, encoding::kZrle);
    zrle(u, second.data);
    stream.give(u.data);
    decoder.decode();
    EXPECT_EQ(stream.unread(), 0u);

    EXPECT_EQ(at(63, 0), kRed);
    EXPECT_EQ(at(35, 1), kRed);  // 64 + 35 = the 100th pixel
    EXPECT_EQ(at(36, 1), kGreen);
    EXPECT_EQ(at(63, 2), kGreen);
    EXPECT_EQ(at(64, 0), kGrey);
    EXPECT_EQ(at(65, 0), kBlue);
    EXPECT_EQ(at(65, 1), kGrey);
    EXPECT_EQ(at(69, 2), kGrey);
    EXPECT_EQ(at(68, 2), kBlue);
    EXPECT_EQ(at(0, 10), kBlue);
    expectArea(Rect{1, 10, 3, 1}, kGreen);
}

// Packed palettes of 4 bits (a full 64-pixel row) and 2 bits (a 5-pixel row ending inside its second byte).
TEST_F(StandardDecoderTest, ZrlePackedPalettesOfTwoAndFourBits) {
    const uint32_t colours[] = {kRed, kGreen, kBlue, kGrey, 0x00102030};
    Bytes tiles;
    tiles.u8(5);  // five colours: 4 bits a pixel; row 0 counts 0 to 4 over and over, row 1 is all index 4
    for (uint32_t colour : colours) {
        compact(tiles, colour);
    }
    for (int x = 0; x < 64; x += 2) {
        tiles.u8(static_cast<uint8_t>((x % 5) << 4 | (x + 1) % 5));
    }
    for (int x = 0; x < 64; x += 2) {
        tiles.u8(0x44);
    }
    tiles.u8(3);  // three colours: 2 bits a pixel, rows 2,1,0,0 | 1 and 0,0,0,0 | 2
    compact(tiles, kBlue);
    compact(tiles, kGreen);
    compact(tiles, kRed);
    tiles.u8(0b10010000).u8(0b01000000);
    tiles.u8(0b00000000).u8(0b10000000);
    Bytes u = update(1);
    header(u, 2, 3, 69, 2, encoding::kZrle);
    zrle(u, tiles.data);
    stream.give(u.data);
    decoder.decode();
    EXPECT_EQ(stream.unread(), 0u);

    for (int x = 0; x < 64; ++x) {
        ASSERT_EQ(at(2 + x, 3), colours[x % 5]) << "pixel " << x;
    }
    expectArea(Rect{2, 4, 64, 1}, 0x00102030);
    const uint32_t secondTile[2][5] = {{kRed, kGreen, kBlue, kBlue, kGreen}, {kBlue, kBlue, kBlue, kBlue, kRed}};
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 5; ++x) {
            ASSERT_EQ(at(66 + x, 3 + y), secondTile[y][x]) << x << "," << y;
        }
    }
    EXPECT_EQ(at(71, 3), 0u);  // nothing past the rectangle
}

TEST_F(StandardDecoderTest, ZrleFaultsEndTheSession) {
    Bytes longRun;  // 8 pixels, one run of 9
    longRun.u8(128);
    compact(longRun, kRed);
    longRun.u8(8);
    Bytes badIndex;  // palette run-length of 2 colours, index 2
    badIndex.u8(130);
    compact(badIndex, kRed);
    compact(badIndex, kBlue);
    badIndex.u8(2);
    Bytes packedIndex;  // 3 colours in 2 bits: index 3 has no colour
    packedIndex.u8(3);
    compact(packedIndex, kRed);
    compact(packedIndex, kGreen);
    compact(packedIndex, kBlue);
    packedIndex.u8(0b11000000).u8(0);
    Bytes shortRaw;  // raw tile missing its last pixel
    shortRaw.u8(0).zeros(7 * 3);
    const struct {
        const char* name;
        std::vector<uint8_t> tile;
        const char* error;
    } cases[] = {
        {"run past the tile", longRun.data, "ZRLE: run longer than its tile"},
        {"palette index", badIndex.data, "ZRLE: palette index beyond its colours"},
        {"packed index", packedIndex.data, "ZRLE: palette index beyond its colours"},
        {"kind 17", {17}, "ZRLE: unknown tile kind 17"},
        {"kind 129", {129}, "ZRLE: unknown tile kind 129"},
        {"short tile", shortRaw.data, "ZRLE: tile data ends early"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case on zlib streams of its own, as in a session of its own.
        deflater_.emplace(6);
        ScriptedStream caseStream;
        StreamReader caseReader(caseStream);
        UpdateDecoder caseDecoder(caseReader, cipher, framebuffer);
        caseDecoder.setStandardForm(true);
        caseDecoder.setPixelFormat(PixelFormat::TrueColour32);
        Bytes u = update(1);
        header(u, 0, 0, 4, 2, encoding::kZrle);
        zrle(u, c.tile);
        caseStream.give(u.data);
        try {
            caseDecoder.decode();
            ADD_FAILURE() << "accepted";
        } catch (const SessionError& e) {
            EXPECT_STREQ(e.what(), c.error);
        }
    }
    // A length beyond anything 4 x 2 pixels can need (a kind byte, a full palette, 8 pixels and 8 run bytes) is
    // refused before it is read.
    Bytes huge = update(1);
    header(huge, 0, 0, 4, 2, encoding::kZrle);
    huge.u32(0x7FFFFFFF);
    EXPECT_EQ(decodeError(huge.data), "ZRLE: 2147483647 compressed bytes for at most 414 bytes of tiles");
}

TEST_F(StandardDecoderTest, RectanglesOutsideThePictureEndTheSession) {
    for (const int32_t kind : {encoding::kRaw, encoding::kHextile, encoding::kZrle}) {
        SCOPED_TRACE(kind);
        Bytes u = update(1);
        header(u, 79, 0, 2, 1, kind);
        const std::string error = decodeError(u.data);
        EXPECT_NE(error.find("rectangle 2x1 at 79,0 outside the 80x70 picture"), std::string::npos) << error;
    }
}

TEST_F(StandardDecoderTest, TightWithThreeBytePixels) {
    Bytes u = update(4);
    header(u, 0, 0, 4, 4, encoding::kTight);
    u.u8(0x80).u8(0x12).u8(0x34).u8(0x56);  // fill, red green blue
    header(u, 10, 0, 3, 1, encoding::kTight);
    u.u8(0x00).u8(0xFF).u8(0).u8(0).u8(0).u8(0xFF).u8(0).u8(0).u8(0).u8(0xFF);  // copy, 9 bytes uncompressed
    header(u, 20, 0, 3, 1, encoding::kTight);
    u.u8(0x40).u8(1).u8(1);  // explicit filter: palette of two, red and blue
    u.u8(0xFF).u8(0).u8(0).u8(0).u8(0).u8(0xFF);
    u.u8(0b01000000);  // red, blue, red
    header(u, 30, 0, 2, 2, encoding::kTight);
    // Gradient on stream 0, 12 bytes so compressed: each byte adds to left + above - above-left, per component.
    const std::vector<uint8_t> gradient = deflated({10, 20, 30, 1, 1, 1, 5, 5, 5, 0, 0, 0});
    u.u8(0x40).u8(2).u8(static_cast<uint8_t>(gradient.size())).raw(gradient);
    stream.give(u.data);
    decoder.decode();
    EXPECT_EQ(stream.unread(), 0u);
    expectArea(Rect{0, 0, 4, 4}, 0x00123456);
    EXPECT_EQ(at(10, 0), kRed);
    EXPECT_EQ(at(11, 0), kGreen);
    EXPECT_EQ(at(12, 0), kBlue);
    EXPECT_EQ(at(20, 0), kRed);
    EXPECT_EQ(at(21, 0), kBlue);
    EXPECT_EQ(at(22, 0), kRed);
    EXPECT_EQ(at(30, 0), 0x000A141Eu);  // red 10, green 20, blue 30
    EXPECT_EQ(at(31, 0), 0x000B151Fu);  // left + 1
    EXPECT_EQ(at(30, 1), 0x000F1923u);  // above + 5
    EXPECT_EQ(at(31, 1), 0x00101A24u);  // (15 + 11 - 10, ...) + 0
}

TEST_F(StandardDecoderTest, DesktopSizesAndTheCursorInThirtyTwoBits) {
    Bytes u = update(5);
    header(u, 0, 0, 100, 50, encoding::kNewSize);  // the update goes on after it in the standard form
    header(u, 0, 0, 1, 1, encoding::kRaw);
    pixel32(u, kGreen);
    header(u, 1, 0, 120, 60, encoding::kExtendedDesktopSize);  // status 0: the new size, one screen
    u.u8(1).zeros(3).u32(0).u16(0).u16(0).u16(120).u16(60).u32(0);
    header(u, 2, 3, 200, 200, encoding::kExtendedDesktopSize);  // reason 2, status 3: a refusal; size kept
    u.u8(0).zeros(3);
    header(u, 1, 0, 2, 1, encoding::kRichCursor);  // hot spot (1, 0), red and blue, mask 10
    pixel32(u, kRed);
    pixel32(u, kBlue);
    u.u8(0x80);
    stream.give(u.data);
    const UpdateResult result = decoder.decode();
    EXPECT_EQ(stream.unread(), 0u);
    EXPECT_EQ(framebuffer.width(), 120);
    EXPECT_EQ(framebuffer.height(), 60);
    ASSERT_TRUE(result.newSize.has_value());
    EXPECT_EQ(*result.newSize, (Rect{0, 0, 120, 60}));
    EXPECT_TRUE(result.cursorShape);
    const CursorShape& shape = decoder.cursor().shape();
    EXPECT_EQ(shape.colours, (std::vector<uint32_t>{kRed, kBlue}));
    EXPECT_EQ(shape.mask, (std::vector<uint8_t>{0x80}));
    EXPECT_EQ(shape.hotX, 1);

    // The same size again (a new screen layout): the picture is kept.
    framebuffer.fill(Rect{0, 0, 1, 1}, kGreen);
    Bytes same = update(1);
    header(same, 0, 0, 120, 60, encoding::kExtendedDesktopSize);
    same.u8(0).zeros(3);
    stream.give(same.data);
    EXPECT_FALSE(decoder.decode().newSize.has_value());
    EXPECT_EQ(at(0, 0), kGreen);
}

TEST_F(StandardDecoderTest, TheProductsFormRefusesTheStandardEncodings) {
    decoder.setStandardForm(false);
    cipher.rekey(CipherSeeds{1, 2, 0xABCD, 4, 5});
    Bytes u = update(1);
    for (int i = 0; i < 4; ++i) {
        const uint16_t word = static_cast<uint16_t>(~uint16_t{1} ^ 0xABCD);
        u.u8(static_cast<uint8_t>(word)).u8(static_cast<uint8_t>(word >> 8));
    }
    u.u32(encoding::kZrle);
    EXPECT_EQ(decodeError(u.data), "Upsupported Decoding 16");
}

}  // namespace
}  // namespace rurovaz::viewer::test
