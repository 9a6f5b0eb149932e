#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "common/core/Lockable.h"
#include "viewer/core/Framebuffer.h"

namespace rurovaz::viewer {

// One of the two Windows bitmaps that follow a cursor shape from agent level 15 on.
struct CursorBitmap {
    uint32_t type = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    int32_t bytesPerRow = 0;
    uint16_t planes = 0;
    uint16_t bitsPerPixel = 0;
    std::vector<uint8_t> bits;  // bytesPerRow x height
};

// The agent's cursor: hot spot, size, one framebuffer pixel per position and
// a mask (rows of (width + 7) / 8 bytes, bit 7 first, 1 = part of the shape).
struct CursorShape {
    int hotX = 0;
    int hotY = 0;
    int width = 0;
    int height = 0;
    std::vector<uint32_t> colours;
    std::vector<uint8_t> mask;
    std::optional<CursorBitmap> colourBitmap;
    std::optional<CursorBitmap> maskBitmap;

    bool covers(int x, int y) const {
        return (mask[static_cast<size_t>(y) * static_cast<size_t>((width + 7) / 8) + static_cast<size_t>(x / 8)] >>
                (7 - x % 8)) &
               1;
    }
};

// The remote cursor drawn into the picture. The background under the shape
// is kept, so the shape can be taken out before a rectangle is drawn over it
// and put back after, and moved without leaving a trail. Pixels outside the
// picture are skipped. Every call takes the cursor lock, then the framebuffer
// lock; each returns the framebuffer area it changed, to be repainted.
class RemoteCursor {
public:
    static constexpr uint32_t kYellow = 0x02FFFF00;  // red 255, green 255, blue 0

    explicit RemoteCursor(Framebuffer& framebuffer) : framebuffer_(framebuffer) {}

    Lockable& lock() { return lock_; }

    // Drawn mode on (the default) or off; off takes the shape out of the picture.
    std::optional<Rect> setDrawn(bool drawn);
    // All yellow instead of the shape's own colours.
    std::optional<Rect> setYellow(bool yellow);

    std::optional<Rect> setShape(CursorShape shape);
    std::optional<Rect> moveTo(int x, int y);

    // Around a rectangle that the decoders draw: takes the shape out when the
    // rectangle meets it, and puts it back after.
    void beginRectangle(const Rect& rect);
    std::optional<Rect> endRectangle();

    // The picture was re-created: the kept background no longer belongs to it; the shape is drawn afresh.
    std::optional<Rect> pictureReplaced();

    const CursorShape& shape() const { return shape_; }
    int x() const { return x_; }
    int y() const { return y_; }
    // Where the shape lies in the picture (may reach beyond it).
    Rect box() const { return Rect{x_ - shape_.hotX, y_ - shape_.hotY, shape_.width, shape_.height}; }

private:
    // Each returns the clipped area it touched, empty when nothing was touched.
    std::optional<Rect> show();
    std::optional<Rect> hide();
    static std::optional<Rect> join(std::optional<Rect> a, std::optional<Rect> b);

    LocalMutex lock_;
    Framebuffer& framebuffer_;
    CursorShape shape_;
    std::vector<uint32_t> background_;
    int x_ = 0;
    int y_ = 0;
    bool drawn_ = true;
    bool yellow_ = false;
    bool shown_ = false;
    bool hiddenForRectangle_ = false;
};

}  // namespace rurovaz::viewer
