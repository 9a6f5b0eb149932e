#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "viewer/core/Pixel565.h"

namespace rurovaz::viewer::test {
namespace {

// The definition: each component times 255 over its maximum, rounded down; blue, green, red, then 2.
uint32_t byDivision(uint16_t pixel) {
    const uint32_t red = (pixel >> 11) * 255u / 31u;
    const uint32_t green = ((pixel >> 5) & 63u) * 255u / 63u;
    const uint32_t blue = (pixel & 31u) * 255u / 31u;
    return blue | green << 8 | red << 16 | 2u << 24;
}

TEST(Pixel565Test, EveryPixelValueConvertsAsTheDivisionSays) {
    for (uint32_t p = 0; p < 65536; ++p) {
        ASSERT_EQ(pixelFrom565(static_cast<uint16_t>(p)), byDivision(static_cast<uint16_t>(p))) << p;
    }
}

// Every value once in a row, and rows whose width leaves 0 to 7 pixels after the groups of eight.
TEST(Pixel565Test, RowsMatchPixelByPixelWhateverTheirWidth) {
    std::vector<uint8_t> source;
    for (uint32_t p = 0; p < 65536 + 7; ++p) {
        source.push_back(static_cast<uint8_t>(p * 40503u));  // a scrambled order, low byte first
        source.push_back(static_cast<uint8_t>((p * 40503u) >> 8));
    }
    for (int width : {1, 7, 8, 9, 15, 16, 17, 65536 + 7}) {
        std::vector<uint8_t> target(static_cast<size_t>(width) * 4 + 4, 0xEE);
        convert565Row(source.data(), width, target.data());
        for (int x = 0; x < width; ++x) {
            uint32_t converted = 0;
            std::memcpy(&converted, target.data() + static_cast<size_t>(x) * 4, 4);
            const auto pixel = static_cast<uint16_t>(source[x * 2u] | source[x * 2u + 1] << 8);
            ASSERT_EQ(converted, byDivision(pixel)) << "width " << width << ", pixel " << x;
        }
        EXPECT_EQ(target[static_cast<size_t>(width) * 4], 0xEE) << "written past the row of " << width;
    }
}

}  // namespace
}  // namespace rurovaz::viewer::test
