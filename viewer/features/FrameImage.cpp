/*
 * Copies the framebuffer's current picture and size into this image.
 */
#include "viewer/features/FrameImage.h"

#include <cstring>

namespace rurovaz::viewer {

void FrameImage::takeFrom(Framebuffer& framebuffer) {
    AutoLock hold(framebuffer.lock());
    width = framebuffer.width();
    height = framebuffer.height();
    pixels.resize(stride() * static_cast<size_t>(height));
    // An empty framebuffer skips the copy; otherwise one copy from row 0 takes all rows, which
    // must lie together without padding.
    if (!pixels.empty()) {
        std::memcpy(pixels.data(), framebuffer.row(0), pixels.size());
    }
}

}  // namespace rurovaz::viewer
