#pragma once

#include <zlib.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "viewer/core/Framebuffer.h"
#include "viewer/core/StreamReader.h"

namespace rurovaz::viewer {

// One RGB 5-6-5 pixel (little-endian on the wire) as a framebuffer pixel: each
// component scaled to 0..255, the unused byte 2.
uint32_t pixelFrom565(uint16_t pixel);

// Tight rectangles: fill, and basic compression with the copy or palette
// filter, straight into the framebuffer. The four zlib streams live as long as
// the decoder; only the agent's reset bits end them. Rectangles of a kind this
// decoder does not draw are still read whole, so the stream stays in step.
class TightDecoder {
public:
    static constexpr size_t kInputPortion = 512;
    static constexpr size_t kOutputBudget = 409600;

    TightDecoder(StreamReader& reader, Framebuffer& framebuffer);
    ~TightDecoder();
    TightDecoder(const TightDecoder&) = delete;
    TightDecoder& operator=(const TightDecoder&) = delete;

    // Data shorter than this arrives without compression.
    void setUncompressedThreshold(size_t bytes) { threshold_ = bytes; }

    // Reads one Tight rectangle and draws it. False when it was abandoned (logged).
    bool decode(const Rect& rect);

    // The compact length: 1 to 3 bytes, 7 bits each, least significant first.
    static uint32_t readCompactLength(StreamReader& reader);

private:
    enum class Filter { Copy, Palette, Discard };

    bool resetStreams(uint8_t control);
    bool decodeBasic(const Rect& rect, int streamIndex, bool explicitFilter);
    bool decodeCompressed(const Rect& rect, int streamIndex, size_t rowSize);
    void skipPicture(const char* kind);
    void convertRows(const Rect& rect, int firstRow, int rowCount, const uint8_t* data, size_t rowSize);

    StreamReader& reader_;
    Framebuffer& framebuffer_;
    size_t threshold_ = 12;

    std::array<z_stream, 4> streams_{};
    std::array<bool, 4> started_{};

    Filter filter_ = Filter::Copy;
    int bitsPerPixel_ = 16;
    std::array<uint32_t, 256> palette_{};
    int paletteSize_ = 0;

    std::vector<uint8_t> input_;
    std::vector<uint8_t> output_;
};

}  // namespace rurovaz::viewer
