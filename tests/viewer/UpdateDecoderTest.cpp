#include <gtest/gtest.h>

#include "common/cipher/SealedCipher.h"
#include "tests/support/LogCapture.h"
#include "tests/viewer/DecoderInputs.h"
#include "tests/viewer/ScriptedStream.h"
#include "tests/viewer/SessionFixture.h"
#include "viewer/core/SessionError.h"
#include "viewer/core/UpdateDecoder.h"

namespace rurovaz::viewer::test {
namespace {

// Updates straight into the decoder. The cipher is re-keyed with a padding
// seed of 0x0000ABCD, so the rectangle mask is 0xABCD until a record is unsealed.
class UpdateDecoderTest : public ::testing::Test, protected DecoderInputs {
protected:
    static constexpr uint16_t kMask = 0xABCD;

    void SetUp() override {
        cipher.rekey(CipherSeeds{1, 2, kMask, 4, 5});
        framebuffer.resize(8, 8);
    }

    // A rectangle header: each field as NOT (value XOR mask), little-endian; the encoding big-endian.
    static std::vector<uint8_t> header(uint16_t x, uint16_t y, uint16_t w, uint16_t h, int32_t encoding) {
        Bytes out;
        for (uint16_t value : {x, y, w, h}) {
            const uint16_t word = static_cast<uint16_t>(~value ^ kMask);
            out.u8(static_cast<uint8_t>(word)).u8(static_cast<uint8_t>(word >> 8));
        }
        out.u32(static_cast<uint32_t>(encoding));
        return out.data;
    }

    std::vector<uint8_t> pixelAt(int x, int y) {
        const uint8_t* p = framebuffer.row(y) + x * 4;
        return std::vector<uint8_t>(p, p + 4);
    }
};

TEST_F(UpdateDecoderTest, CopyRectMovesPixelsWithinThePicture) {
    Bytes update;
    update.u8(0).u16(2);
    update.raw(header(0, 0, 2, 2, 7)).u8(0x80).u8(0x00).u8(0xF8);  // red fill at (0, 0)
    update.raw(header(5, 6, 2, 2, 1)).u16(0).u16(0);               // copied to (5, 6)
    stream.give(update.data);
    const UpdateResult result = decoder.decode();
    EXPECT_EQ(result.drawn, (std::vector<Rect>{Rect{0, 0, 2, 2}, Rect{5, 6, 2, 2}}));
    EXPECT_EQ(pixelAt(6, 7), (std::vector<uint8_t>{0, 0, 255, 2}));
}

TEST_F(UpdateDecoderTest, ACopyFromOutsideThePictureIsRefused) {
    rurovaz::test::LogCapture log;
    Bytes update;
    update.u8(0).u16(1).raw(header(0, 0, 4, 4, 1)).u16(6).u16(6);
    stream.give(update.data);
    EXPECT_TRUE(decoder.decode().drawn.empty());
    EXPECT_TRUE(log.contains("Error in blit in ClientConnection::CopyRect"));
    EXPECT_EQ(stream.unread(), 0u);
}

// A cursor shape: colours, mask, and from level 15 two bitmaps with their headers.
TEST_F(UpdateDecoderTest, CursorShapesAreReadWholeAtEachLevel) {
    for (int level : {14, 15}) {
        SCOPED_TRACE(level);
        decoder.setAgentLevel(level);
        Bytes update;
        update.u8(0).u16(3);
        update.raw(header(1, 1, 3, 2, -239)).zeros(3 * 2 * 2).zeros(1 * 2);
        if (level >= 15) {
            update.u32le(0).u32le(3).u32le(2).u32le(4).u32le(0x00200001).zeros(4 * 2);  // colour bitmap
            update.u32le(0).u32le(3).u32le(2).u32le(0).u32le(0x00010001);               // mask: no bits
        }
        update.raw(header(200, 3, 0, 0, -232));  // pointer position, clamped into the picture
        update.raw(header(0, 0, 1, 1, 7)).u8(0x80).u8(0x1F).u8(0x00);
        stream.give(update.data);
        const UpdateResult result = decoder.decode();
        EXPECT_EQ(stream.unread(), 0u);
        ASSERT_TRUE(result.pointer.has_value());
        EXPECT_EQ(result.pointer->x, 7);
        EXPECT_EQ(result.pointer->y, 3);
        EXPECT_EQ(pixelAt(0, 0), (std::vector<uint8_t>{255, 0, 0, 2}));
    }
}

TEST_F(UpdateDecoderTest, ARefusedSizeOrEncodingEndsTheSession) {
    const struct {
        std::vector<uint8_t> rectangle;
        const char* text;
    } cases[] = {
        {header(0, 0, 65535, 65535, -223), "CreateDIBSection() Error"},
        {header(0, 0, 1, 1, -240), "Upsupported Decoding -240"},
        {header(0, 0, 1, 1, 16), "Upsupported Decoding 16"},
        // 4000 x 4000 colours (2 bytes each) and a mask of 500 bytes a row
        {header(0, 0, 4000, 4000, -239), "cursor of 34000000 bytes refused"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        stream.give(Bytes().u8(0).u16(1).raw(c.rectangle).data);
        try {
            decoder.decode();
            ADD_FAILURE() << "the update was accepted";
        } catch (const SessionError& e) {
            EXPECT_STREQ(e.what(), c.text);
        }
    }
}

class DrawnCursorTest : public UpdateDecoderTest {
protected:
    // A 2 x 2 white shape whose lower-left pixel is outside its mask.
    static std::vector<uint8_t> whiteShape(uint16_t hotX, uint16_t hotY) {
        return Bytes()
            .raw(header(hotX, hotY, 2, 2, -239))
            .u16(0xFFFF)
            .u16(0xFFFF)
            .u16(0xFFFF)
            .u16(0xFFFF)
            .u8(0b11000000)
            .u8(0b01000000)
            .data;
    }
    static std::vector<uint8_t> fill(uint16_t x, uint16_t y, uint16_t w, uint16_t h, uint16_t colour) {
        return Bytes().raw(header(x, y, w, h, 7)).u8(0x80).u8(static_cast<uint8_t>(colour)).u8(colour >> 8).data;
    }
    UpdateResult update(std::initializer_list<std::vector<uint8_t>> rectangles) {
        Bytes bytes;
        bytes.u8(0).u16(static_cast<uint16_t>(rectangles.size()));
        for (const auto& r : rectangles) {
            bytes.raw(r);
        }
        stream.give(bytes.data);
        UpdateResult result = decoder.decode();
        EXPECT_EQ(stream.unread(), 0u);
        return result;
    }

    const std::vector<uint8_t> white{255, 255, 255, 2};
    const std::vector<uint8_t> red{0, 0, 255, 2};
    const std::vector<uint8_t> green{0, 255, 0, 2};
};

TEST_F(DrawnCursorTest, TheShapeFollowsThePointerAndKeepsWhatIsUnderIt) {
    decoder.setAgentLevel(14);
    const UpdateResult first = update({fill(0, 0, 8, 8, 0xF800), whiteShape(1, 1), header(3, 3, 0, 0, -232)});
    EXPECT_TRUE(first.cursorShape);
    // Repainted: from the shape's first place (hot spot at 0, 0, so only its lower-right pixel) to its new one.
    EXPECT_EQ(first.drawn.back(), (Rect{0, 0, 4, 4}));
    EXPECT_EQ(pixelAt(2, 2), white);
    EXPECT_EQ(pixelAt(3, 2), white);
    EXPECT_EQ(pixelAt(2, 3), red);  // outside the mask
    EXPECT_EQ(pixelAt(3, 3), white);

    // A rectangle over the shape: the shape is taken out, the fill drawn, the shape drawn again on top.
    update({fill(0, 0, 8, 8, 0x07E0)});
    EXPECT_EQ(pixelAt(2, 2), white);
    EXPECT_EQ(pixelAt(2, 3), green);

    // Moving on puts back what lies under the shape now, not what lay there before the fill.
    update({header(6, 6, 0, 0, -232)});
    EXPECT_EQ(pixelAt(2, 2), green);
    EXPECT_EQ(pixelAt(3, 3), green);
    EXPECT_EQ(pixelAt(5, 5), white);
}

TEST_F(DrawnCursorTest, AShapeBeyondTheEdgeIsDrawnUpToItAndCanBeYellow) {
    decoder.setAgentLevel(14);
    update({whiteShape(0, 0), header(7, 7, 0, 0, -232)});
    EXPECT_EQ(pixelAt(7, 7), white);
    decoder.cursor().setYellow(true);
    EXPECT_EQ(pixelAt(7, 7), (std::vector<uint8_t>{0, 255, 255, 2}));
    decoder.cursor().setDrawn(false);
    EXPECT_EQ(pixelAt(7, 7), (std::vector<uint8_t>{0, 0, 0, 0}));
}

TEST_F(DrawnCursorTest, AModeChangeWaitsForAnUpdateWithRectangles) {
    rurovaz::test::LogCapture log;
    decoder.setAgentLevel(14);
    update({fill(0, 0, 8, 8, 0xF800), whiteShape(0, 0), header(2, 2, 0, 0, -232)});
    decoder.setPendingCursorMode(false);
    EXPECT_FALSE(update({}).cursorDrawn.has_value());  // no rectangles: nothing is applied
    EXPECT_EQ(pixelAt(2, 2), white);
    const UpdateResult local = update({fill(7, 7, 1, 1, 0xF800)});
    EXPECT_EQ(local.cursorDrawn, std::optional<bool>(false));
    EXPECT_EQ(pixelAt(2, 2), red);  // taken out of the picture
    EXPECT_TRUE(log.contains("ChangeMouseCursor"));
    decoder.setPendingCursorMode(true);
    update({fill(7, 7, 1, 1, 0xF800)});
    EXPECT_EQ(pixelAt(2, 2), white);
}

TEST_F(DrawnCursorTest, TheHotSpotIsClampedIntoTheShapeAndTheBitmapsAreKept) {
    decoder.setAgentLevel(15);
    Bytes shape;
    shape.raw(whiteShape(5, 9));
    shape.u32le(0).u32le(2).u32le(2).u32le(4).u32le(0x00200001).u8(1).u8(2).u8(3).u8(4).u8(5).u8(6).u8(7).u8(8);
    shape.u32le(0).u32le(2).u32le(2).u32le(0xFFFFFFFF).u32le(0x00010001);  // no mask bits
    update({shape.data});
    const CursorShape& kept = decoder.cursor().shape();
    EXPECT_EQ(kept.hotX, 1);
    EXPECT_EQ(kept.hotY, 1);
    ASSERT_TRUE(kept.colourBitmap.has_value());
    EXPECT_EQ(kept.colourBitmap->bitsPerPixel, 32);
    EXPECT_EQ(kept.colourBitmap->bits, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_FALSE(kept.maskBitmap.has_value());
}

}  // namespace
}  // namespace rurovaz::viewer::test
