#pragma once

#include <array>
#include <cstdint>

#include "viewer/core/Framebuffer.h"
#include "viewer/core/PixelFormat.h"
#include "viewer/core/StreamReader.h"

namespace rurovaz::viewer {

// Hextile rectangles straight into the framebuffer: 16 x 16 tiles, each raw or
// a background with sub-rectangles. The background and foreground carry over
// from tile to tile, as the encoding defines. Each tile is read whole before the
// framebuffer is locked, so the window never waits for the network.
class HextileDecoder {
public:
    HextileDecoder(StreamReader& reader, Framebuffer& framebuffer) : reader_(reader), framebuffer_(framebuffer) {}

    void setPixelFormat(PixelFormat format) { format_ = format; }

    // The rectangle must lie inside the framebuffer (the caller checks). A
    // sub-rectangle reaching outside its tile is cut at the tile's edge.
    void decode(const Rect& rect);

private:
    void decodeTile(const Rect& tile);
    uint32_t readPixel();
    void fillClipped(const Rect& tile, int x, int y, int width, int height, uint32_t colour);

    StreamReader& reader_;
    Framebuffer& framebuffer_;
    PixelFormat format_ = PixelFormat::TrueColour32;
    uint32_t background_ = 0;
    uint32_t foreground_ = 0;
    // The largest tile body: 16 x 16 raw pixels, or 255 coloured sub-rectangles.
    std::array<uint8_t, 255 * 6> tileBytes_{};
};

}  // namespace rurovaz::viewer
