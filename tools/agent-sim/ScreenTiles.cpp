/*
 * Converts 32-bit screen pixels to 5-6-5 and finds the tiles that differ from the stored picture.
 * refreshTiles marks the tiles that the hints meet, then converts each marked tile row by row and
 * overwrites the rows that differ. Comparing and updating are thus one pass, and the picture is
 * the state that the next call compares with.
 */
#include "tools/agent-sim/ScreenTiles.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace rurovaz::agentsim {
namespace {

// Four pixels at a time in the compiler's vector types (GCC and Clang): the
// narrowing from 32 to 16 bits keeps a plain loop from being vectorised.
using Pixels32x4 = uint32_t __attribute__((vector_size(16)));
using Pixels16x4 = uint16_t __attribute__((vector_size(8)));

// Keeps the top bits of each component: 0x00FF8040 gives 0xF800 | 0x0400 | 0x0008, which is
// 0xFC08.
template <typename Pixels>
Pixels to565(Pixels p) {
    return ((p >> 8) & 0xF800) | ((p >> 5) & 0x07E0) | ((p >> 3) & 0x001F);
}

// Converts one row of a tile into the picture; true when any pixel changed.
bool refreshRun(uint16_t* to, const uint32_t* from, int count) {
    // Room for one tile row, so count must not exceed kTileWidth.
    std::array<uint16_t, kTileWidth> converted;
    int x = 0;
    for (; x + 4 <= count; x += 4) {
        Pixels32x4 wide;
        // Copying through memcpy avoids the alignment that a direct load of the vector type would
        // demand of the screen row.
        std::memcpy(&wide, from + x, sizeof wide);
        const Pixels16x4 narrow = __builtin_convertvector(to565(wide), Pixels16x4);
        std::memcpy(converted.data() + x, &narrow, sizeof narrow);
    }
    for (; x < count; ++x) {
        converted[static_cast<size_t>(x)] = static_cast<uint16_t>(to565(from[x]));
    }
    const size_t bytes = static_cast<size_t>(count) * sizeof(uint16_t);
    if (std::memcmp(to, converted.data(), bytes) == 0) {
        return false;
    }
    std::memcpy(to, converted.data(), bytes);
    return true;
}

}  // namespace

std::vector<Area> allTiles(int width, int height) {
    std::vector<Area> tiles;
    for (int top = 0; top < height; top += kTileHeight) {
        for (int left = 0; left < width; left += kTileWidth) {
            // A screen 130 pixels wide gets tiles of 128 and 2 pixels in each row of tiles.
            tiles.push_back(Area{left, top, std::min(kTileWidth, width - left), std::min(kTileHeight, height - top)});
        }
    }
    return tiles;
}

std::vector<Area> refreshTiles(Picture565& picture, ScreenPixels screen, const std::vector<Area>& hints) {
    const int columns = (picture.width + kTileWidth - 1) / kTileWidth;
    const int rows = (picture.height + kTileHeight - 1) / kTileHeight;
    std::vector<bool> hinted(static_cast<size_t>(columns) * static_cast<size_t>(rows), false);
    for (const Area& hint : hints) {
        const int left = std::max(hint.x, 0);
        const int top = std::max(hint.y, 0);
        const int right = std::min(hint.x + hint.width, picture.width);
        const int bottom = std::min(hint.y + hint.height, picture.height);
        // Rounding left and top down to a tile catches partly covered tiles: a hint at x 120, 20
        // wide, ends at 140 and marks columns 0 and 1.
        for (int row = top / kTileHeight; row < rows && row * kTileHeight < bottom; ++row) {
            for (int column = left / kTileWidth; column < columns && column * kTileWidth < right; ++column) {
                hinted[static_cast<size_t>(row) * columns + column] = true;
            }
        }
    }
    std::vector<Area> changed;
    for (const Area& tile : allTiles(picture.width, picture.height)) {
        if (!hinted[static_cast<size_t>(tile.y / kTileHeight) * columns + tile.x / kTileWidth]) {
            continue;
        }
        bool tileChanged = false;
        for (int y = tile.y; y < tile.y + tile.height; ++y) {
            uint16_t* to = picture.pixels.data() + static_cast<size_t>(y) * picture.width + tile.x;
            const uint32_t* from = screen.first + static_cast<size_t>(y) * screen.pitch + tile.x;
            // The |= calls refreshRun for every row; a short-circuiting || would stop at the first
            // change and leave the rows below it out of date.
            tileChanged |= refreshRun(to, from, tile.width);
        }
        if (tileChanged) {
            changed.push_back(tile);
        }
    }
    return changed;
}

}  // namespace rurovaz::agentsim
