#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/core/Lockable.h"
#include "viewer/core/AreaTasks.h"
#include "viewer/core/Rect.h"

namespace rurovaz::viewer {

// The remote picture: 32 bits per pixel, top-down, rows of width x 4 bytes,
// bytes blue, green, red, unused. The session thread writes and the window
// paints it; both hold lock() while they touch the pixels, after waiting for
// the pictures that helper threads are decoding into the area they touch
// (AreaLock does both).
class Framebuffer {
public:
    // Larger desktops are refused instead of allocated.
    static constexpr int kMaxSide = 16384;
    static constexpr size_t kMaxPixels = size_t{8192} * 8192;

    // `maxPixels` below kMaxPixels lowers the limit (fuzzing keeps every input small).
    explicit Framebuffer(size_t maxPixels = kMaxPixels) : maxPixels_(std::min(maxPixels, kMaxPixels)) {}

    Lockable& lock() { return lock_; }
    // Pictures being decoded into their own areas on helper threads.
    AreaTasks& tasks() { return tasks_; }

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
    AreaTasks tasks_;  // after pixels_: its destructor lets the last pictures land first
};

// The framebuffer lock, held once no helper thread writes into `area` any
// more (the whole picture when no area is given).
class AreaLock {
public:
    AreaLock(Framebuffer& framebuffer, const Rect& area) : guard_(framebuffer.lock()) {
        framebuffer.tasks().waitFor(area);
    }
    explicit AreaLock(Framebuffer& framebuffer) : guard_(framebuffer.lock()) { framebuffer.tasks().waitForAll(); }

private:
    AutoLock guard_;
};

}  // namespace rurovaz::viewer
