/*
 * Holds the picture in one block of pixels and changes it under a lock. resize(), fill() and
 * copyWithin() begin with an AreaLock, which also waits for helper threads still decoding into the
 * area concerned. clip() and contains() take no lock themselves and only compare against the
 * current size. A pointer from row() is good only until the next resize(), which replaces the
 * block.
 */
#include "viewer/core/Framebuffer.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "common/core/Log.h"
#include "viewer/core/PixelFill.h"
#include "viewer/core/SessionError.h"

namespace rurovaz::viewer {

void Framebuffer::resize(int width, int height) {
    // Waits for the whole picture, since a helper thread still decoding would otherwise write into
    // pixels that are about to be freed.
    AreaLock guard(*this);
    // Negative sides are tested before the casts, which would turn them into huge numbers. Both
    // limits matter: at the default one, 16384 x 4096 just passes and 16384 x 4097 is refused.
    const bool refused = width < 0 || height < 0 || width > kMaxSide || height > kMaxSide ||
                         static_cast<size_t>(width) * static_cast<size_t>(height) > maxPixels_;
    if (refused) {
        Log::write("CreateDIBSection() Error %d", 0);
        throw SessionError("CreateDIBSection() Error");
    }
    try {
        // The new block is complete before anything changes, so a failed allocation leaves the old
        // picture and its size as they were.
        std::vector<uint8_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0);
        pixels_.swap(pixels);
    } catch (const std::bad_alloc&) {
        Log::write("CreateDIBSection() Error %d", 12);
        throw SessionError("CreateDIBSection() Error");
    }
    width_ = width;
    height_ = height;
}

Rect Framebuffer::clip(const Rect& rect) const {
    const int left = std::max(rect.x, 0);
    const int top = std::max(rect.y, 0);
    // In a picture 100 wide, x = -10 with width 30 gives left 0 and right 20, so 20 columns
    // remain.
    const int right = std::min(rect.x + rect.width, width_);
    const int bottom = std::min(rect.y + rect.height, height_);
    if (right <= left || bottom <= top) {
        return Rect{left, top, 0, 0};
    }
    return Rect{left, top, right - left, bottom - top};
}

bool Framebuffer::contains(const Rect& rect) const {
    return rect.x >= 0 && rect.y >= 0 && rect.width >= 0 && rect.height >= 0 && rect.x + rect.width <= width_ &&
           rect.y + rect.height <= height_;
}

void Framebuffer::fill(const Rect& rect, uint32_t bgrx) {
    AreaLock guard(*this, rect);
    const Rect area = clip(rect);
    for (int y = area.y; y < area.y + area.height; ++y) {
        fillPixels(row(y) + static_cast<size_t>(area.x) * 4, area.width, bgrx);
    }
}

bool Framebuffer::copyWithin(const Rect& rect, int sourceX, int sourceY) {
    const Rect source{sourceX, sourceY, rect.width, rect.height};
    AreaLock guard(*this, rect);
    // The AreaLock waited for the destination only; the source may have a picture on its way too.
    tasks_.waitFor(source);
    if (!contains(rect) || !contains(source)) {
        return false;
    }
    const size_t bytes = static_cast<size_t>(rect.width) * 4;
    if (bytes == 0) {
        return true;  // nothing to move (and an empty picture has no rows to point at)
    }
    // Rows in the direction that never overwrites a source row before it is read.
    const bool downwards = rect.y <= sourceY;
    for (int i = 0; i < rect.height; ++i) {
        const int offset = downwards ? i : rect.height - 1 - i;
        // memmove, because source and destination may overlap within one row when the move is
        // sideways.
        std::memmove(row(rect.y + offset) + static_cast<size_t>(rect.x) * 4,
                     row(sourceY + offset) + static_cast<size_t>(sourceX) * 4, bytes);
    }
    return true;
}

}  // namespace rurovaz::viewer
