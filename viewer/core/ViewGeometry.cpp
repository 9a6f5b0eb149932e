/*
 * Computes where a scaled picture, its window and its scroll bars go, and maps points and areas
 * between view and framebuffer. A scale n/d means that n framebuffer pixels cover d view pixels,
 * so 2/1 halves the picture; both must be positive, as they serve as divisors. The functions keep
 * no state: the scale from fitScale() feeds viewSize(), whose result the frame, scroll bar and
 * placement functions take as their view.
 */
#include "viewer/core/ViewGeometry.h"

#include <algorithm>
#include <cstdint>
#include <numeric>

namespace rurovaz::viewer {
namespace {

// Plain division rounds towards zero, so a remainder with differing signs needs one less: -7 / 2
// gives -3, and floorDiv -4. ceilDiv builds on this by negating twice.
int64_t floorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0); }
int64_t ceilDiv(int64_t a, int64_t b) { return -floorDiv(-a, b); }

constexpr int kMostEnlarged = 50;  // percent: twice the size

}  // namespace

Scale fitScale(Size framebuffer, Size available) {
    if (framebuffer.width <= 0 || framebuffer.height <= 0 || available.width <= 0 || available.height <= 0) {
        return scales::kActual;
    }
    const int64_t width = framebuffer.width;
    const int64_t height = framebuffer.height;
    int64_t p = std::max(height * 100 / available.height, width * 100 / available.width);
    // A tiny picture in a large space gives 0 percent, which the loop below would divide by.
    p = std::max<int64_t>(p, 1);
    // The first guess is rounded down and may be just too large a view: 1000 pixels into 300 start
    // at 333, which needs 301, so p moves on to 334, which needs 300.
    while (ceilDiv(width * 100, p) > available.width || ceilDiv(height * 100, p) > available.height) {
        ++p;
    }
    if (p < kMostEnlarged) {
        return Scale{100, 200};
    }
    const int percent = static_cast<int>(p);
    // Reduces the fraction, so 192 percent becomes 48/25. A small d also keeps the steps of
    // widenToScaleSteps() small.
    const int divisor = std::gcd(percent, 100);
    return Scale{percent / divisor, 100 / divisor};
}

// Rounds up so that a partly covered last pixel still has room: 1080 at 48/25 is 562.5 and becomes
// 563.
int toViewLength(int length, Scale scale) { return static_cast<int>(ceilDiv(int64_t{length} * scale.d, scale.n)); }

Size viewSize(Size framebuffer, Scale scale) {
    return Size{toViewLength(framebuffer.width, scale), toViewLength(framebuffer.height, scale)};
}

Point toFramebuffer(Point view, Point scroll, Scale scale) {
    const auto map = [&scale](int v, int s) {
        // Scroll is in view pixels, so it is added before scaling. Only negative results are
        // limited; a point past the picture's far edge maps past it.
        const int64_t value = (int64_t{v} + s) * scale.n / scale.d;
        return static_cast<int>(std::max<int64_t>(value, 0));
    };
    return Point{map(view.x, scroll.x), map(view.y, scroll.y)};
}

// Rounds outwards so that each view pixel the area touches is included: at 3/2, x 1 with width 1
// covers view pixels 0 and 1. Scroll comes off after rounding, which keeps the rounding
// independent of the scroll position.
Rect toView(const Rect& area, Point scroll, Scale scale) {
    const int64_t left = floorDiv(int64_t{area.x} * scale.d, scale.n) - scroll.x;
    const int64_t top = floorDiv(int64_t{area.y} * scale.d, scale.n) - scroll.y;
    const int64_t right = ceilDiv((int64_t{area.x} + area.width) * scale.d, scale.n) - scroll.x;
    const int64_t bottom = ceilDiv((int64_t{area.y} + area.height) * scale.d, scale.n) - scroll.y;
    return Rect{static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left),
                static_cast<int>(bottom - top)};
}

// Widens a view area to multiples of d, counted from the unscrolled origin, where
// framebufferAreaOf() divides without a remainder. At 3/2 with scroll 2, x 3 to 7 becomes 2 to 8,
// which is exactly framebuffer 6 to 15. The result isn't clipped to the picture.
Rect widenToScaleSteps(const Rect& area, Point scroll, Scale scale) {
    const int64_t d = scale.d;
    const int64_t left = floorDiv(int64_t{area.x} + scroll.x, d) * d - scroll.x;
    const int64_t top = floorDiv(int64_t{area.y} + scroll.y, d) * d - scroll.y;
    const int64_t right = ceilDiv(int64_t{area.x} + area.width + scroll.x, d) * d - scroll.x;
    const int64_t bottom = ceilDiv(int64_t{area.y} + area.height + scroll.y, d) * d - scroll.y;
    return Rect{static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left),
                static_cast<int>(bottom - top)};
}

Rect framebufferAreaOf(const Rect& area, Point scroll, Scale scale) {
    const auto map = [&scale](int64_t v) { return static_cast<int>(v * scale.n / scale.d); };
    const int left = map(int64_t{area.x} + scroll.x);
    const int top = map(int64_t{area.y} + scroll.y);
    return Rect{left, top, map(int64_t{area.x} + area.width + scroll.x) - left,
                map(int64_t{area.y} + area.height + scroll.y) - top};
}

Rect placeFrame(Size view, const Rect& workArea, const FrameMetrics& metrics, bool fullScreen) {
    int width = view.width;
    int height = view.height;
    if (!fullScreen) {
        width += 2 * metrics.sizingFrameWidth;
        height += 2 * metrics.sizingFrameHeight + metrics.captionHeight + 1;
    }
    // Noted before the sizes are cut, since a cut axis will need a scroll bar that takes room from
    // the other one. An outer size of 1200x600 in a 1000x800 work area with 17-pixel bars becomes
    // 1000x617.
    const bool widthCut = width > workArea.width;
    const bool heightCut = height > workArea.height;
    width = std::min(width, workArea.width);
    height = std::min(height, workArea.height);
    if (widthCut && height + metrics.horizontalBarHeight <= workArea.height) {
        height += metrics.horizontalBarHeight;
    }
    if (heightCut && width + metrics.verticalBarWidth <= workArea.width) {
        width += metrics.verticalBarWidth;
    }
    const int x = std::max(workArea.x + (workArea.width - width) / 2, 0);
    const int y = std::max(workArea.y + (workArea.height - height) / 2, 0);
    return Rect{x, y, width, height};
}

ScrollBars chooseScrollBars(Size view, Size container, int horizontalBarHeight, int verticalBarWidth,
                            bool barsAllowed) {
    if (!barsAllowed) {
        return ScrollBars{false, false, container};
    }
    const auto roomWith = [&](bool horizontal, bool vertical) {
        return Size{container.width - (vertical ? verticalBarWidth : 0),
                    container.height - (horizontal ? horizontalBarHeight : 0)};
    };
    const bool vertical = view.height > container.height;
    const bool horizontal = view.width > container.width;
    // A bar takes room from the other axis, which may now need its bar too.
    const Size room = roomWith(horizontal, vertical);
    ScrollBars bars;
    // One more pass is enough, as a bar can only bring in the other. A 1000x790 view in 1000x780
    // needs the vertical bar; with 17-pixel bars that leaves a width of 983, so the horizontal one
    // follows and 983x763 remains.
    bars.vertical = view.height > room.height;
    bars.horizontal = view.width > room.width;
    bars.available = roomWith(bars.horizontal, bars.vertical);
    return bars;
}

Rect placeView(Size view, Size available) {
    const auto axis = [](int length, int room, int& position, int& size) {
        if (length < room) {
            position = (room - length) / 2;
            size = length;
        } else {
            position = 0;
            size = room;
        }
    };
    Rect placed;
    axis(view.width, available.width, placed.x, placed.width);
    axis(view.height, available.height, placed.y, placed.height);
    return placed;
}

// A view smaller than the visible part gets a limit of 0 and so can't scroll; a length of 1000
// with 983 visible allows 0 to 17.
Point clampScroll(Point scroll, Size view, Size visible) {
    return Point{std::clamp(scroll.x, 0, std::max(view.width - visible.width, 0)),
                 std::clamp(scroll.y, 0, std::max(view.height - visible.height, 0))};
}

}  // namespace rurovaz::viewer
