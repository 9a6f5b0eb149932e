#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "viewer/core/PaletteRows.h"
#include "viewer/core/PixelFill.h"

namespace rurovaz::viewer::test {
namespace {

constexpr uint32_t kBackground = 0x02102030;
constexpr uint32_t kInk = 0x02F0E0D0;

std::vector<uint32_t> scrambledPalette() {
    std::vector<uint32_t> palette(256);
    for (uint32_t i = 0; i < 256; ++i) {
        palette[i] = 0x02000000 | (i * 0x010203u & 0xFFFFFF);
    }
    return palette;
}

// Widths with and without a tail after the groups of 16 and 32 pixels.
const int kWidths[] = {1, 3, 15, 16, 17, 31, 32, 33, 63, 64, 65, 256 + 15};

void expectPixelsOf(const std::vector<uint8_t>& target, const std::vector<uint8_t>& indexes, int width,
                    const std::vector<uint32_t>& palette) {
    for (int x = 0; x < width; ++x) {
        uint32_t pixel = 0;
        std::memcpy(&pixel, target.data() + static_cast<size_t>(x) * 4, 4);
        ASSERT_EQ(pixel, palette[indexes[static_cast<size_t>(x)]]) << "width " << width << ", pixel " << x;
    }
    EXPECT_EQ(target[static_cast<size_t>(width) * 4], 0xEE) << "written past the row of " << width;
}

// Every index once, scrambled: each pixel is its palette entry.
TEST(PaletteRowsTest, EachIndexPicksItsEntry) {
    const std::vector<uint32_t> palette = scrambledPalette();
    std::vector<uint8_t> indexes;
    for (uint32_t i = 0; i < 256 + 15; ++i) {
        indexes.push_back(static_cast<uint8_t>(i * 167u % 256u));
    }
    for (int width : kWidths) {
        std::vector<uint8_t> target(static_cast<size_t>(width) * 4 + 4, 0xEE);
        expandIndexedRow(indexes.data(), width, palette.data(), target.data());
        expectPixelsOf(target, indexes, width, palette);
    }
}

// The highest index is found wherever it sits: alone in the tail, or alone in a group of sixteen.
TEST(PaletteRowsTest, TheHighestIndexIsFoundAnywhere) {
    for (size_t count : {size_t{1}, size_t{15}, size_t{16}, size_t{20}, size_t{47}}) {
        for (size_t at = 0; at < count; ++at) {
            std::vector<uint8_t> indexes(count, 1);
            indexes[at] = 200;
            ASSERT_EQ(highestIndex(indexes.data(), count), 200) << "count " << count << ", at " << at;
        }
    }
    const std::vector<uint8_t> ones(40, 1);
    EXPECT_EQ(highestIndex(ones.data(), ones.size()), 1);
}

// Packed bytes written out by hand: 2 bits a pixel 0,1,2,3 / 3,2,1,0 / 1,1,2,2 / 0,3,...; 4 bits a pixel 0x0 to 0xF.
TEST(PaletteRowsTest, PackedIndexesUnpackFromTheHighBitsOn) {
    const std::vector<uint8_t> twoBits{0b00011011, 0b11100100, 0b01011010, 0b00110000};
    const std::vector<uint8_t> twoBitIndexes{0, 1, 2, 3, 3, 2, 1, 0, 1, 1, 2, 2, 0, 3};
    const std::vector<uint8_t> fourBits{0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
    const std::vector<uint8_t> fourBitIndexes{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    struct Case {
        int bits;
        const std::vector<uint8_t>& packed;
        const std::vector<uint8_t>& expected;
    };
    for (const Case& c : {Case{2, twoBits, twoBitIndexes}, Case{4, fourBits, fourBitIndexes}}) {
        // Whole bytes, and widths that end inside a byte.
        for (size_t width = 1; width <= c.expected.size(); ++width) {
            std::vector<uint8_t> indexes(width + 1, 0xEE);
            unpackIndexes(c.packed.data(), c.bits, static_cast<int>(width), indexes.data());
            ASSERT_EQ(std::vector<uint8_t>(indexes.begin(), indexes.begin() + static_cast<long>(width)),
                      std::vector<uint8_t>(c.expected.begin(), c.expected.begin() + static_cast<long>(width)))
                << c.bits << " bits, width " << width;
            EXPECT_EQ(indexes[width], 0xEE) << "written past " << width << " indexes of " << c.bits << " bits";
        }
    }
}

// Counts below, at and past the four-pixel steps: each pixel the colour, nothing written before or after.
TEST(PaletteRowsTest, AFillWritesExactlyItsPixels) {
    for (int count : {0, 1, 3, 4, 5, 7, 8, 9, 16, 17, 64}) {
        std::vector<uint8_t> row(static_cast<size_t>(count) * 4 + 8, 0xEE);
        fillPixels(row.data() + 4, count, kInk);
        for (int x = 0; x < count; ++x) {
            uint32_t pixel = 0;
            std::memcpy(&pixel, row.data() + 4 + static_cast<size_t>(x) * 4, 4);
            ASSERT_EQ(pixel, kInk) << "count " << count << ", pixel " << x;
        }
        EXPECT_EQ(row[3], 0xEE) << "written before a fill of " << count;
        EXPECT_EQ(row[4 + static_cast<size_t>(count) * 4], 0xEE) << "written past a fill of " << count;
    }
}

class RowsAtEachLevelTest : public ::testing::TestWithParam<VectorLevel> {};

// Every byte value once, in rows whose width leaves 0 to 7 pixels after the whole bytes: each pixel is the colour its
// bit names, bit 7 first, and nothing is written past the row.
TEST_P(RowsAtEachLevelTest, EachBitPicksItsColourWhateverTheWidth) {
    if (GetParam() > bestVectorLevel()) {
        GTEST_SKIP() << "this processor lacks the instructions";
    }
    std::vector<uint8_t> bits;
    for (int value = 0; value < 256; ++value) {
        bits.push_back(static_cast<uint8_t>(value));
    }
    bits.push_back(0xA5);  // room for the widest tail
    for (int width : {1, 7, 8, 9, 15, 16, 17, 23, 256 * 8, 256 * 8 + 7}) {
        std::vector<uint8_t> target(static_cast<size_t>(width) * 4 + 4, 0xEE);
        expandTwoColourRow(bits.data(), width, kBackground, kInk, target.data(), GetParam());
        for (int x = 0; x < width; ++x) {
            uint32_t pixel = 0;
            std::memcpy(&pixel, target.data() + static_cast<size_t>(x) * 4, 4);
            const bool set = (bits[static_cast<size_t>(x / 8)] >> (7 - x % 8)) & 1;
            ASSERT_EQ(pixel, set ? kInk : kBackground) << "width " << width << ", pixel " << x;
        }
        EXPECT_EQ(target[static_cast<size_t>(width) * 4], 0xEE) << "written past the row of " << width;
    }
}

// Indexes 0 to 15 in an order that puts each in every position of a vector step: each pixel is its colour, whatever
// instructions the shuffle uses, and nothing is written past the row.
TEST_P(RowsAtEachLevelTest, EachIndexBelowSixteenPicksItsColour) {
    if (GetParam() > bestVectorLevel()) {
        GTEST_SKIP() << "this processor lacks the instructions";
    }
    const std::vector<uint32_t> palette = scrambledPalette();
    const ShuffleTables tables = shuffleTablesOf(palette.data());
    std::vector<uint8_t> indexes;
    for (uint32_t i = 0; i < 256 + 15; ++i) {
        indexes.push_back(static_cast<uint8_t>((i * 7u + i / 16u) % 16u));
    }
    for (int width : kWidths) {
        std::vector<uint8_t> target(static_cast<size_t>(width) * 4 + 4, 0xEE);
        expandSixteenColourRow(indexes.data(), width, tables, target.data(), GetParam());
        expectPixelsOf(target, indexes, width, palette);
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, RowsAtEachLevelTest,
                         ::testing::Values(VectorLevel::Scalar, VectorLevel::Ssse3, VectorLevel::Avx2),
                         [](const ::testing::TestParamInfo<VectorLevel>& info) {
                             return info.param == VectorLevel::Scalar  ? std::string("scalar")
                                    : info.param == VectorLevel::Ssse3 ? std::string("ssse3")
                                                                       : std::string("avx2");
                         });

}  // namespace
}  // namespace rurovaz::viewer::test
