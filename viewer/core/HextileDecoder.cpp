/*
 * Decodes a rectangle from the stream into the framebuffer's 32-bit pixels, one tile at a time.
 * decode() cuts the rectangle into tiles, and decodeTile() reads a tile's body into tileBytes_
 * before it locks and paints. The two colours are members that outlive a tile, so tiles must be
 * decoded in stream order. The pixel format must be set to match the stream before decode() reads
 * from it.
 */
#include "viewer/core/HextileDecoder.h"

#include <algorithm>
#include <cstring>

#include "viewer/core/PixelFill.h"

namespace rurovaz::viewer {
namespace {

constexpr int kTileSide = 16;
constexpr uint8_t kRaw = 1;
constexpr uint8_t kBackgroundSpecified = 2;
constexpr uint8_t kForegroundSpecified = 4;
constexpr uint8_t kAnySubrects = 8;
constexpr uint8_t kSubrectsColoured = 16;

}  // namespace

void HextileDecoder::decode(const Rect& rect) {
    for (int y = rect.y; y < rect.y + rect.height; y += kTileSide) {
        // Tiles at the right and bottom edges may be smaller: a height of 40 gives rows of 16, 16
        // and 8.
        const int height = std::min(kTileSide, rect.y + rect.height - y);
        for (int x = rect.x; x < rect.x + rect.width; x += kTileSide) {
            decodeTile(Rect{x, y, std::min(kTileSide, rect.x + rect.width - x), height});
        }
    }
}

uint32_t HextileDecoder::readPixel() {
    std::array<uint8_t, 4> pixel{};
    reader_.read({pixel.data(), bytesPerPixel(format_)});
    return framebufferPixel(format_, pixel.data());
}

void HextileDecoder::decodeTile(const Rect& tile) {
    const uint8_t kind = reader_.u8();
    const size_t pixelBytes = bytesPerPixel(format_);
    if (kind & kRaw) {
        const size_t rowBytes = static_cast<size_t>(tile.width) * pixelBytes;
        // At most 16 x 16 x 4 = 1024 bytes, which fits the 1530 of the buffer.
        reader_.read({tileBytes_.data(), rowBytes * static_cast<size_t>(tile.height)});
        AutoLock guard(framebuffer_.lock());
        for (int i = 0; i < tile.height; ++i) {
            convertPixelRow(format_, tileBytes_.data() + static_cast<size_t>(i) * rowBytes, tile.width,
                            framebuffer_.row(tile.y + i) + static_cast<size_t>(tile.x) * 4);
        }
        // A raw tile ignores the other flag bits and leaves both colours as they were for the next
        // tile.
        return;
    }
    // The stream carries background, foreground and count in this order, each only if its flag is
    // set, so the reads must not be swapped.
    if (kind & kBackgroundSpecified) {
        background_ = readPixel();
    }
    if (kind & kForegroundSpecified) {
        foreground_ = readPixel();
    }
    const int count = (kind & kAnySubrects) ? reader_.u8() : 0;
    const bool coloured = (kind & kSubrectsColoured) != 0;
    const size_t entryBytes = coloured ? pixelBytes + 2 : 2;
    reader_.read({tileBytes_.data(), static_cast<size_t>(count) * entryBytes});

    AutoLock guard(framebuffer_.lock());
    fillClipped(tile, 0, 0, tile.width, tile.height, background_);
    const uint8_t* entry = tileBytes_.data();
    for (int i = 0; i < count; ++i, entry += entryBytes) {
        const uint8_t* place = entry;
        uint32_t colour = foreground_;
        if (coloured) {
            colour = framebufferPixel(format_, entry);
            place = entry + pixelBytes;
        }
        // One byte holds x and y, the next width - 1 and height - 1. The bytes 0x21 0x3F mean x 2,
        // y 1, 4 wide and 16 high; in a full tile the height is cut to 15.
        fillClipped(tile, place[0] >> 4, place[0] & 15, (place[1] >> 4) + 1, (place[1] & 15) + 1, colour);
    }
}

void HextileDecoder::fillClipped(const Rect& tile, int x, int y, int width, int height, uint32_t colour) {
    const int right = std::min(x + width, tile.width);
    const int bottom = std::min(y + height, tile.height);
    // Happens in narrow edge tiles: x = 12 in a tile 8 wide gives right = 8, and the pixel count
    // would be negative.
    if (right <= x) {
        return;
    }
    const size_t stride = framebuffer_.stride();
    uint8_t* p = framebuffer_.row(tile.y + y) + static_cast<size_t>(tile.x + x) * 4;
    for (int row = y; row < bottom; ++row, p += stride) {
        fillPixels(p, right - x, colour);
    }
}

}  // namespace rurovaz::viewer
