#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "viewer/core/Framebuffer.h"

namespace rurovaz::viewer {

// One picture of the remote screen as the framebuffer holds it: BGRX bytes, top-down, rows of width x 4 bytes.
// Pictures and movies work on this copy, so the framebuffer lock is held only while it is taken.
struct FrameImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;

    size_t stride() const { return static_cast<size_t>(width) * 4; }

    // Copies the whole framebuffer with its lock held for that one memory copy; the buffer is reused when the size
    // stays the same.
    void takeFrom(Framebuffer& framebuffer);
};

}  // namespace rurovaz::viewer
