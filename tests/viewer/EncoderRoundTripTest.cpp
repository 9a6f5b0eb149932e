// The agent stand-in's encoders against the viewer's decoders: every
// subencoding, on every stream, through the masked headers, compared pixel
// for pixel with the agent's picture.

#include <gtest/gtest.h>

#include <cstdlib>

#include "common/cipher/SealedCipher.h"
#include "tests/support/LogCapture.h"
#include "tests/viewer/DecoderInputs.h"
#include "tests/viewer/ScriptedStream.h"
#include "tests/viewer/SessionFixture.h"
#include "tools/agent-sim/TightEncoder.h"
#include "tools/agent-sim/UpdateWriter.h"
#include "viewer/core/UpdateDecoder.h"

namespace rurovaz::viewer::test {
namespace {

using agentsim::Area;
using agentsim::Picture565;
using agentsim::TightEncoder;
using agentsim::TightKind;
using agentsim::UpdateWriter;
using agentsim::WireForm;

constexpr int kWidth = 40;
constexpr int kHeight = 24;
constexpr uint16_t kMask = 0x5A3C;

uint16_t rgb565(int red, int green, int blue) { return static_cast<uint16_t>((red << 11) | (green << 5) | blue); }

// Left half: smooth ramps (many colours); right top: three colours; right bottom: solid.
Picture565 testPicture() {
    Picture565 picture{kWidth, kHeight, {}};
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            uint16_t pixel = rgb565(31, 0, 31);
            if (x < 20) {
                pixel = rgb565(x, x + y, y);
            } else if (y < 12) {
                pixel = (x + y) % 3 == 0 ? rgb565(31, 0, 0) : (x % 2 ? rgb565(0, 63, 0) : rgb565(0, 0, 31));
            }
            picture.pixels.push_back(pixel);
        }
    }
    return picture;
}

// The framebuffer pixel the viewer must show for a 5-6-5 pixel, worked out from the layout: each component c of
// range m is c * 255 / m, in the order blue, green, red, then 2.
std::vector<uint8_t> expected(uint16_t pixel) {
    const int red = (pixel >> 11) & 31;
    const int green = (pixel >> 5) & 63;
    const int blue = pixel & 31;
    return {static_cast<uint8_t>(blue * 255 / 31), static_cast<uint8_t>(green * 255 / 63),
            static_cast<uint8_t>(red * 255 / 31), 2};
}

class EncoderRoundTripTest : public ::testing::Test, protected DecoderInputs {
protected:
    void SetUp() override {
        cipher.rekey(CipherSeeds{1, 2, kMask, 4, 5});
        framebuffer.resize(kWidth, kHeight);
        decoder.setAgentLevel(26);
    }

    // Sends one update and decodes it; every byte must be used.
    void roundTrip(std::vector<uint8_t> update) {
        update.erase(update.begin());  // the message type is read by the receive loop
        stream.give(update);
        decoder.decode();
        ASSERT_EQ(stream.unread(), 0u);
    }

    // Largest difference of any shown component between the picture and the framebuffer in `area`.
    int largestError(const Area& area) {
        int worst = 0;
        for (int y = area.y; y < area.y + area.height; ++y) {
            for (int x = area.x; x < area.x + area.width; ++x) {
                const std::vector<uint8_t> want = expected(picture.at(x, y));
                const uint8_t* got = framebuffer.row(y) + x * 4;
                for (int c = 0; c < 3; ++c) {
                    worst = std::max(worst, std::abs(int{got[c]} - int{want[static_cast<size_t>(c)]}));
                }
            }
        }
        return worst;
    }

    void expectExact(const Area& area) {
        for (int y = area.y; y < area.y + area.height; ++y) {
            for (int x = area.x; x < area.x + area.width; ++x) {
                const uint8_t* got = framebuffer.row(y) + x * 4;
                ASSERT_EQ(std::vector<uint8_t>(got, got + 4), expected(picture.at(x, y))) << x << "," << y;
            }
        }
    }

    Picture565 picture = testPicture();
    TightEncoder encoder{128};
    UpdateWriter writer{WireForm::Product, kMask};
};

TEST_F(EncoderRoundTripTest, LosslessKindsOnEveryStreamAreExact) {
    const Area whole{0, 0, kWidth, kHeight};
    const Area threeColours{20, 0, 20, 12};
    const struct {
        TightKind kind;
        Area area;
        bool explicitCopy;
    } kinds[] = {
        {TightKind::Copy, whole, false},
        {TightKind::Copy, whole, true},
        {TightKind::Gradient, whole, false},
        {TightKind::Palette, threeColours, false},
        {TightKind::Palette, {20, 0, 9, 1}, false},  // two colours, 1 bit a pixel, uncompressed
        {TightKind::Webp, whole, false},
    };
    for (int round = 0; round < 2; ++round) {
        for (int stream = 0; stream < 4; ++stream) {
            for (const auto& k : kinds) {
                SCOPED_TRACE(::testing::Message() << "kind " << static_cast<int>(k.kind) << " stream " << stream);
                framebuffer.resize(kWidth, kHeight);
                // The second round restarts each stream before its first rectangle, on both sides.
                const uint8_t reset = round == 1 && k.kind == TightKind::Copy && !k.explicitCopy ? 1 << stream : 0;
                roundTrip(writer.begin(1)
                              .tight({k.area.x, k.area.y, k.area.width, k.area.height},
                                     encoder.encode(picture, k.area, k.kind, stream, reset, k.explicitCopy))
                              .take());
                expectExact(k.area);
            }
        }
    }
}

TEST_F(EncoderRoundTripTest, TheAgentsChoiceFollowsThePicture) {
    const struct {
        Area area;
        TightKind kind;
    } areas[] = {
        {{20, 12, 20, 12}, TightKind::Fill},
        {{20, 0, 20, 12}, TightKind::Palette},
        {{0, 0, 20, 24}, TightKind::Jpeg},
    };
    writer.begin(3);
    for (const auto& a : areas) {
        EXPECT_EQ(TightEncoder::choose(picture, a.area), a.kind);
        writer.tight(a.area, encoder.encode(picture, a.area, TightEncoder::choose(picture, a.area)));
    }
    roundTrip(writer.take());
    expectExact(areas[0].area);
    expectExact(areas[1].area);
    // JPEG at quality 90 with 4:2:0 subsampling on smooth ramps stays within 16 of each component (9 seen).
    EXPECT_LE(largestError(areas[2].area), 16);
}

// Rows of more than one output part: the part comes back full again and again, with the bytes of an incomplete row
// carried to its front each time; rectangle after rectangle on the same stream, the gradient's row-to-row state
// included.
TEST_F(EncoderRoundTripTest, RectanglesLargerThanTheOutputPartAreExact) {
    constexpr int kLargeWidth = 640;
    constexpr int kLargeHeight = 360;  // 460,800 bytes of 5-6-5 rows: several parts of any kind
    const auto paint = [](auto colourAt) {
        Picture565 large{kLargeWidth, kLargeHeight, {}};
        for (int y = 0; y < kLargeHeight; ++y) {
            for (int x = 0; x < kLargeWidth; ++x) {
                large.pixels.push_back(colourAt(x, y));
            }
        }
        return large;
    };
    const Picture565 manyColours = paint([](int x, int y) { return rgb565(x % 32, (x + y) % 64, (y * 3) % 32); });
    const Picture565 threeColours =
        paint([](int x, int y) { return (x / 5 + y) % 3 == 0 ? rgb565(31, 0, 0) : rgb565(0, (x + y) % 2, 31); });
    const Picture565 twoColours = paint([](int x, int y) { return (x * y) % 7 == 0 ? rgb565(1, 2, 3) : 0; });
    const struct {
        const Picture565* source;
        TightKind kind;
    } kinds[] = {{&manyColours, TightKind::Copy},
                 {&manyColours, TightKind::Gradient},
                 {&threeColours, TightKind::Palette},
                 {&twoColours, TightKind::Palette},
                 {&manyColours, TightKind::Copy}};
    const Area whole{0, 0, kLargeWidth, kLargeHeight};
    for (const auto& k : kinds) {
        SCOPED_TRACE(::testing::Message() << "kind " << static_cast<int>(k.kind));
        picture = *k.source;
        framebuffer.resize(kLargeWidth, kLargeHeight);
        roundTrip(writer.begin(1).tight(whole, encoder.encode(picture, whole, k.kind, 2)).take());
        expectExact(whole);
    }
}

TEST_F(EncoderRoundTripTest, CopyRectCursorPointerAndNewSize) {
    const Area whole{0, 0, kWidth, kHeight};
    Picture565 shape{2, 1, {rgb565(31, 63, 31), rgb565(0, 0, 0)}};
    writer.begin(5)
        .tight(whole, encoder.encode(picture, whole, TightKind::Copy))
        .copyRect({0, 0, 8, 4}, 20, 12)
        .cursor(1, 0, shape, {0x80}, true)
        .pointer(30, 20)
        .lastRect();
    roundTrip(writer.take());
    // The copied area now shows the solid corner, and the cursor's one masked pixel sits left of the pointer.
    EXPECT_EQ(std::vector<uint8_t>(framebuffer.row(3) + 7 * 4, framebuffer.row(3) + 8 * 4),
              expected(rgb565(31, 0, 31)));
    EXPECT_EQ(std::vector<uint8_t>(framebuffer.row(20) + 29 * 4, framebuffer.row(20) + 30 * 4),
              expected(rgb565(31, 63, 31)));
    ASSERT_TRUE(decoder.cursor().shape().maskBitmap.has_value());
    EXPECT_EQ(decoder.cursor().shape().maskBitmap->bits, (std::vector<uint8_t>{0x7F, 0xFF}));

    // A new size ends the update: the fill after it stays unread.
    writer.begin(2).newSize(16, 8).tight({0, 0, 1, 1}, encoder.encode(picture, {20, 12, 1, 1}, TightKind::Fill));
    std::vector<uint8_t> update = writer.take();
    update.erase(update.begin());
    stream.give(update);
    const UpdateResult result = decoder.decode();
    ASSERT_TRUE(result.newSize.has_value());
    EXPECT_EQ(framebuffer.width(), 16);
    EXPECT_EQ(stream.unread(), 12u + 3u);
}

}  // namespace
}  // namespace rurovaz::viewer::test
