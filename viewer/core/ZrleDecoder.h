#pragma once

#include <zlib.h>

#include <array>
#include <cstddef>
#include <cstdint>

#include "viewer/core/Framebuffer.h"
#include "viewer/core/PixelFormat.h"
#include "viewer/core/ScratchBuffer.h"
#include "viewer/core/StreamReader.h"

namespace rurovaz::viewer {

// ZRLE rectangles straight into the framebuffer: one zlib stream for the whole
// session, 64 x 64 tiles, each raw, solid, packed palette, plain run-length or
// palette run-length. A rectangle's data is inflated whole (never more than the
// largest its tiles can need), then drawn under one lock; any fault in it ends
// the session with a SessionError.
class ZrleDecoder {
public:
    ZrleDecoder(StreamReader& reader, Framebuffer& framebuffer);
    ~ZrleDecoder();
    ZrleDecoder(const ZrleDecoder&) = delete;
    ZrleDecoder& operator=(const ZrleDecoder&) = delete;

    void setPixelFormat(PixelFormat format) { format_ = format; }

    // The rectangle must lie inside the framebuffer (the caller checks).
    void decode(const Rect& rect);

    // The most inflated bytes a rectangle of this size can need in `format`.
    static uint64_t largestData(const Rect& rect, PixelFormat format);

private:
    class Cursor;
    size_t inflateRectangle(uint32_t compressedLength, uint64_t limit);
    void decodeTile(Cursor& data, const Rect& tile);
    void packedPalette(Cursor& data, const Rect& tile, int colours);
    void runLength(Cursor& data, const Rect& tile, int colours);

    StreamReader& reader_;
    Framebuffer& framebuffer_;
    PixelFormat format_ = PixelFormat::TrueColour32;
    z_stream stream_{};
    bool started_ = false;
    ScratchBuffer compressed_;
    ScratchBuffer inflated_;
    std::array<uint32_t, 128> palette_{};
};

}  // namespace rurovaz::viewer
