#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/core/Lockable.h"

namespace rurovaz::viewer {

struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool operator==(const Rect&) const = default;
};

// The remote picture: 32 bits per pixel, top-down, rows of width x 4 bytes,
// bytes blue, green, red, unused. The session thread writes and the window
// paints it; both hold lock() while they touch the pixels.
class Framebuffer {
public:
    // Larger desktops are refused instead of allocated.
    static constexpr int kMaxSide = 16384;
    static constexpr size_t kMaxPixels = size_t{8192} * 8192;

    // `maxPixels` below kMaxPixels lowers the limit (fuzzing keeps every input small).
    explicit Framebuffer(size_t maxPixels = kMaxPixels) : maxPixels_(std::min(maxPixels, kMaxPixels)) {}

    Lockable& lock() { return lock_; }

    // Re-creates the pixels (black) with the new size; throws SessionError when
    // the size is refused or cannot be allocated.
    void resize(int width, int height);

    int width() const { return width_; }
    int height() const { return height_; }
    size_t stride() const { return static_cast<size_t>(width_) * 4; }
    uint8_t* row(int y) { return pixels_.data() + static_cast<size_t>(y) * stride(); }
    const uint8_t* row(int y) const { return pixels_.data() + static_cast<size_t>(y) * stride(); }

    // The part of `rect` that lies inside the picture (may be empty).
    Rect clip(const Rect& rect) const;
    bool contains(const Rect& rect) const;

    // Paints the clipped rectangle with one BGRX pixel.
    void fill(const Rect& rect, uint32_t bgrx);
    // Copies a width x height area from (sourceX, sourceY) to rect's position;
    // false when either area leaves the picture (nothing is copied).
    bool copyWithin(const Rect& rect, int sourceX, int sourceY);

private:
    LocalMutex lock_;
    const size_t maxPixels_;
    int width_ = 0;
    int height_ = 0;
    std::vector<uint8_t> pixels_;
};

}  // namespace rurovaz::viewer
