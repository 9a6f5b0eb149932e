/*
 * Draws the cursor shape into the framebuffer and takes it out again by saving and restoring the
 * pixels beneath it. The setters and moveTo() share one pattern under the cursor lock: hide(),
 * change the state, show(), then return the box around both areas. hide() has to come first
 * because it finds the saved pixels through box(), which depends on the position and shape being
 * replaced.
 */
#include "viewer/core/RemoteCursor.h"

#include <algorithm>
#include <cstring>

namespace rurovaz::viewer {

std::optional<Rect> RemoteCursor::join(std::optional<Rect> a, std::optional<Rect> b) {
    if (!a) {
        return b;
    }
    if (!b) {
        return a;
    }
    const int left = std::min(a->x, b->x);
    const int top = std::min(a->y, b->y);
    // The result also covers untouched pixels between the areas: x 10 width 5 and x 30 width 5
    // join to x 10 width 25.
    const int right = std::max(a->x + a->width, b->x + b->width);
    const int bottom = std::max(a->y + a->height, b->y + b->height);
    return Rect{left, top, right - left, bottom - top};
}

std::optional<Rect> RemoteCursor::show() {
    if (shown_ || !drawn_ || shape_.width == 0 || shape_.height == 0) {
        return std::nullopt;
    }
    const Rect where = box();
    AreaLock guard(framebuffer_, where);
    const Rect area = framebuffer_.clip(where);
    if (area.width == 0 || area.height == 0) {
        return std::nullopt;
    }
    // There is a slot for each shape position, clipped ones included, so show() and hide() compute
    // the same index for a pixel even when the shape hangs over an edge.
    background_.resize(static_cast<size_t>(shape_.width) * static_cast<size_t>(shape_.height));
    for (int y = area.y; y < area.y + area.height; ++y) {
        uint8_t* row = framebuffer_.row(y);
        const int shapeY = y - where.y;
        for (int x = area.x; x < area.x + area.width; ++x) {
            const int shapeX = x - where.x;
            const size_t index =
                static_cast<size_t>(shapeY) * static_cast<size_t>(shape_.width) + static_cast<size_t>(shapeX);
            // Saved where the mask is clear too, so hide() can restore the whole box without
            // looking at the mask.
            std::memcpy(&background_[index], row + static_cast<size_t>(x) * 4, 4);
            if (shape_.covers(shapeX, shapeY)) {
                const uint32_t pixel = yellow_ ? kYellow : shape_.colours[index];
                std::memcpy(row + static_cast<size_t>(x) * 4, &pixel, 4);
            }
        }
    }
    shown_ = true;
    return area;
}

std::optional<Rect> RemoteCursor::hide() {
    if (!shown_) {
        return std::nullopt;
    }
    shown_ = false;
    const Rect where = box();
    AreaLock guard(framebuffer_, where);
    const Rect area = framebuffer_.clip(where);
    for (int y = area.y; y < area.y + area.height; ++y) {
        uint8_t* row = framebuffer_.row(y);
        for (int x = area.x; x < area.x + area.width; ++x) {
            const size_t index =
                static_cast<size_t>(y - where.y) * static_cast<size_t>(shape_.width) + static_cast<size_t>(x - where.x);
            std::memcpy(row + static_cast<size_t>(x) * 4, &background_[index], 4);
        }
    }
    return area;
}

std::optional<Rect> RemoteCursor::setDrawn(bool drawn) {
    AutoLock guard(lock_);
    std::optional<Rect> changed = hide();
    drawn_ = drawn;
    return join(changed, show());
}

std::optional<Rect> RemoteCursor::setYellow(bool yellow) {
    AutoLock guard(lock_);
    std::optional<Rect> changed = hide();
    yellow_ = yellow;
    return join(changed, show());
}

std::optional<Rect> RemoteCursor::setShape(CursorShape shape) {
    AutoLock guard(lock_);
    std::optional<Rect> changed = hide();
    shape_ = std::move(shape);
    return join(changed, show());
}

std::optional<Rect> RemoteCursor::moveTo(int x, int y) {
    AutoLock guard(lock_);
    std::optional<Rect> changed = hide();
    x_ = x;
    y_ = y;
    return join(changed, show());
}

void RemoteCursor::beginRectangle(const Rect& rect) {
    AutoLock guard(lock_);
    if (shown_ && overlaps(rect, box())) {
        hide();
        // Remembers that this call took the shape out, so endRectangle() leaves a shape alone that
        // the rectangle did not meet.
        hiddenForRectangle_ = true;
    }
}

std::optional<Rect> RemoteCursor::endRectangle() {
    AutoLock guard(lock_);
    if (!hiddenForRectangle_) {
        return std::nullopt;
    }
    hiddenForRectangle_ = false;
    return show();
}

std::optional<Rect> RemoteCursor::pictureReplaced() {
    AutoLock guard(lock_);
    // Marked as not shown without calling hide(), which would write pixels of the former picture
    // into the new one.
    shown_ = false;
    hiddenForRectangle_ = false;
    return show();
}

}  // namespace rurovaz::viewer
