#pragma once

#include <zlib.h>

#include <array>
#include <cstdint>
#include <vector>

namespace rurovaz::agentsim {

// An area of the agent's screen.
struct Area {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool operator==(const Area&) const = default;
};

// The agent's screen as RGB 5-6-5 pixels, top-down.
struct Picture565 {
    int width = 0;
    int height = 0;
    std::vector<uint16_t> pixels;

    uint16_t at(int x, int y) const {
        return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
    }
};

// How a Tight rectangle is encoded.
enum class TightKind { Fill, Copy, Palette, Gradient, Jpeg, Webp };

// The body of Tight rectangles (control byte onwards) as the agent sends
// them. It keeps the four zlib streams across rectangles, as the viewer does,
// and ends them when a rectangle carries their reset bits.
class TightEncoder {
public:
    // `threshold`: data shorter than this goes uncompressed (12, or 128 from protocol level 24).
    explicit TightEncoder(size_t threshold);
    ~TightEncoder();
    TightEncoder(const TightEncoder&) = delete;
    TightEncoder& operator=(const TightEncoder&) = delete;

    // `stream` (0 to 3) carries Copy, Palette and Gradient data; `resetBits`
    // (bits 0 to 3) restart those streams first on both sides; `explicitCopy`
    // sends the copy filter's byte instead of leaving it implied (always on
    // stream 3, whose kind without a filter byte means WebP).
    std::vector<uint8_t> encode(const Picture565& picture, const Area& area, TightKind kind, int stream = 0,
                                uint8_t resetBits = 0, bool explicitCopy = false);

    // What a real agent would pick: one colour a fill, up to 256 a palette,
    // more a JPEG when the viewer accepts lossy pictures, else the copy filter.
    static TightKind choose(const Picture565& picture, const Area& area, bool lossy = true);

    void setJpegQuality(int quality) { jpegQuality_ = quality; }

    // The compact length: 7 bits a byte, least significant first, the third byte 8 bits (below 2^22).
    static void appendCompactLength(std::vector<uint8_t>& out, size_t length);

private:
    void appendData(std::vector<uint8_t>& out, const std::vector<uint8_t>& data, int stream);
    static std::vector<uint8_t> bgrx(const Picture565& picture, const Area& area);

    size_t threshold_;
    int jpegQuality_ = 90;
    std::array<z_stream, 4> streams_{};
};

// One 5-6-5 pixel with each component scaled to 0..255, as blue, green, red and 2.
std::array<uint8_t, 4> expand565(uint16_t pixel);

}  // namespace rurovaz::agentsim
