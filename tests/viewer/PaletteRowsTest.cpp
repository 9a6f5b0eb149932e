#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "viewer/core/PaletteRows.h"

namespace rurovaz::viewer::test {
namespace {

constexpr uint32_t kBackground = 0x02102030;
constexpr uint32_t kInk = 0x02F0E0D0;

// Every byte value once, in rows whose width leaves 0 to 7 pixels after the whole bytes: each pixel is the colour its
// bit names, bit 7 first, and nothing is written past the row.
TEST(PaletteRowsTest, EachBitPicksItsColourWhateverTheWidth) {
    std::vector<uint8_t> bits;
    for (int value = 0; value < 256; ++value) {
        bits.push_back(static_cast<uint8_t>(value));
    }
    bits.push_back(0xA5);  // room for the widest tail
    for (int width : {1, 7, 8, 9, 15, 256 * 8, 256 * 8 + 7}) {
        std::vector<uint8_t> target(static_cast<size_t>(width) * 4 + 4, 0xEE);
        expandTwoColourRow(bits.data(), width, kBackground, kInk, target.data());
        for (int x = 0; x < width; ++x) {
            uint32_t pixel = 0;
            std::memcpy(&pixel, target.data() + static_cast<size_t>(x) * 4, 4);
            const bool set = (bits[static_cast<size_t>(x / 8)] >> (7 - x % 8)) & 1;
            ASSERT_EQ(pixel, set ? kInk : kBackground) << "width " << width << ", pixel " << x;
        }
        EXPECT_EQ(target[static_cast<size_t>(width) * 4], 0xEE) << "written past the row of " << width;
    }
}

// Every index once, scrambled, in rows with and without a tail after the groups of sixteen: each pixel is its palette
// entry, and the highest index is reported wherever in the row it sits.
TEST(PaletteRowsTest, EachIndexPicksItsEntryAndTheHighestIsReported) {
    std::vector<uint32_t> palette(256);
    for (uint32_t i = 0; i < 256; ++i) {
        palette[i] = 0x02000000 | (i * 0x010203u & 0xFFFFFF);
    }
    std::vector<uint8_t> indexes;
    for (uint32_t i = 0; i < 256 + 15; ++i) {
        indexes.push_back(static_cast<uint8_t>(i * 167u % 256u));
    }
    for (int width : {1, 3, 15, 16, 17, 33, 256 + 15}) {
        std::vector<uint8_t> target(static_cast<size_t>(width) * 4 + 4, 0xEE);
        const uint8_t highest = expandIndexedRow(indexes.data(), width, palette.data(), target.data());
        uint8_t expectedHighest = 0;
        for (int x = 0; x < width; ++x) {
            uint32_t pixel = 0;
            std::memcpy(&pixel, target.data() + static_cast<size_t>(x) * 4, 4);
            ASSERT_EQ(pixel, palette[indexes[static_cast<size_t>(x)]]) << "width " << width << ", pixel " << x;
            expectedHighest = std::max(expectedHighest, indexes[static_cast<size_t>(x)]);
        }
        EXPECT_EQ(highest, expectedHighest) << "width " << width;
        EXPECT_EQ(target[static_cast<size_t>(width) * 4], 0xEE) << "written past the row of " << width;
    }
    // The highest index alone in the tail, and alone in a group of sixteen.
    std::vector<uint8_t> row(20, 1);
    std::vector<uint8_t> target(row.size() * 4);
    row[18] = 200;
    EXPECT_EQ(expandIndexedRow(row.data(), 20, palette.data(), target.data()), 200);
    row[18] = 1;
    row[5] = 201;
    EXPECT_EQ(expandIndexedRow(row.data(), 20, palette.data(), target.data()), 201);
}

}  // namespace
}  // namespace rurovaz::viewer::test
