// The agent's change detection: which tiles of a live screen changed, and the
// 5-6-5 picture kept up to date with it.

#include <gtest/gtest.h>

#include "tools/agent-sim/ScreenTiles.h"

namespace rurovaz::agentsim {

// Found by the test's printer through the argument's namespace.
void PrintTo(const Area& a, std::ostream* out) { *out << a.width << "x" << a.height << " at " << a.x << "," << a.y; }

namespace {

// A 301 x 70 screen: tiles of 128 x 32 in three columns (128, 128, 45) and three rows (32, 32, 6); the
// last column is no multiple of the four pixels converted at once.
struct TilesFixture : ::testing::Test {
    static constexpr int kWidth = 301;
    static constexpr int kHeight = 70;

    std::vector<uint32_t> screen = std::vector<uint32_t>(size_t{kWidth} * kHeight, 0);
    Picture565 picture{kWidth, kHeight, std::vector<uint16_t>(size_t{kWidth} * kHeight, 0)};

    uint32_t& at(int x, int y) { return screen[static_cast<size_t>(y) * kWidth + x]; }
    std::vector<Area> refresh(const std::vector<Area>& hints) {
        return refreshTiles(picture, ScreenPixels{screen.data(), kWidth}, hints);
    }
    static std::vector<Area> everything() { return {Area{0, 0, kWidth, kHeight}}; }
};

TEST_F(TilesFixture, TilesCoverTheScreenWithSmallerOnesAtTheEdges) {
    const std::vector<Area> tiles = allTiles(kWidth, kHeight);
    ASSERT_EQ(tiles.size(), 9u);
    EXPECT_EQ(tiles[2], (Area{256, 0, 45, 32}));
    EXPECT_EQ(tiles[8], (Area{256, 64, 45, 6}));
}

TEST_F(TilesFixture, OnlyTheTileWithAChangedPixelIsReported) {
    EXPECT_TRUE(refresh(everything()).empty());  // all black, as the picture starts
    at(300, 69) = 0x00123456;
    EXPECT_EQ(refresh(everything()), (std::vector<Area>{Area{256, 64, 45, 6}}));
    // 0x12, 0x34, 0x56 keep their top 5, 6 and 5 bits: 00010 001101 01010.
    EXPECT_EQ(picture.at(300, 69), 0x11AA);
    EXPECT_TRUE(refresh(everything()).empty()) << "reported twice";
}

TEST_F(TilesFixture, TilesOutsideTheHintsAreNeitherComparedNorCopied) {
    at(10, 10) = 0x00FFFFFF;
    at(200, 40) = 0x00FFFFFF;
    // A hint of one pixel inside the middle tile of the second row.
    EXPECT_EQ(refresh({Area{130, 33, 1, 1}}), (std::vector<Area>{Area{128, 32, 128, 32}}));
    EXPECT_EQ(picture.at(200, 40), 0xFFFF);
    EXPECT_EQ(picture.at(10, 10), 0) << "a tile no hint touched was copied";
    // Hints reaching past the screen are cut to it.
    EXPECT_EQ(refresh({Area{-50, -50, 60, 60}}), (std::vector<Area>{Area{0, 0, 128, 32}}));
}

TEST_F(TilesFixture, AChangeTooSmallForFiveSixFiveIsNoChange) {
    at(5, 5) = 0x00070307;  // below the lowest kept bit of each component
    EXPECT_TRUE(refresh(everything()).empty());
    at(5, 5) = 0x00000400;  // the lowest kept bit of green
    EXPECT_EQ(refresh(everything()), (std::vector<Area>{Area{0, 0, 128, 32}}));
    EXPECT_EQ(picture.at(5, 5), 0x0020);
}

}  // namespace
}  // namespace rurovaz::agentsim
