#pragma once

#include <optional>

#include "viewer/core/Framebuffer.h"

namespace rurovaz::viewer {

struct Point {
    int x = 0;
    int y = 0;
    bool operator==(const Point&) const = default;
};

struct Size {
    int width = 0;
    int height = 0;
    bool operator==(const Size&) const = default;
};

// d / n view pixels per framebuffer pixel.
struct Scale {
    int n = 1;
    int d = 1;
    bool operator==(const Scale&) const = default;
    bool isOne() const { return n == d; }
};

// How the picture is sized: as it is, by a fixed ratio chosen by the operator, or fitted to the window.
enum class ScaleMode { Actual, Fixed, Fit };

namespace scales {
inline constexpr Scale kActual{1, 1};
inline constexpr Scale kThreeQuarters{4, 3};
inline constexpr Scale kHalf{2, 1};
}  // namespace scales

// The scale that fits a framebuffer into the available space: the smallest
// whole percentage p, searched upwards from the larger of the two side ratios,
// at which both sides (x 100 / p, rounded up) fit; 100 : p in lowest terms.
// Never more than twice enlarged: below 50 % it is 100 : 200. Nothing to fit
// into (an empty space or picture) keeps 1 : 1.
Scale fitScale(Size framebuffer, Size available);

// A framebuffer length in view pixels (rounded up, so the last column is shown).
int toViewLength(int length, Scale scale);
Size viewSize(Size framebuffer, Scale scale);

// A view point to the framebuffer point under it: (view + scroll) x n / d; negative values become 0.
Point toFramebuffer(Point view, Point scroll, Scale scale);
// The view area that shows a framebuffer area: each edge scaled by d / n
// (outwards, so nothing is left unpainted), less the scroll position.
Rect toView(const Rect& framebufferArea, Point scroll, Scale scale);
// An invalid view area widened outwards to multiples of d (relative to the
// scroll position), so that it maps onto whole framebuffer pixels.
Rect widenToScaleSteps(const Rect& viewArea, Point scroll, Scale scale);
// The framebuffer area that a widened view area shows (each coordinate x n / d).
Rect framebufferAreaOf(const Rect& widenedViewArea, Point scroll, Scale scale);

// What the window system adds around a frame's client area and the sizes of its bars.
struct FrameMetrics {
    int sizingFrameWidth = 0;   // each side
    int sizingFrameHeight = 0;  // top and bottom each
    int captionHeight = 0;      // the caption buttons' height
    int horizontalBarHeight = 0;
    int verticalBarWidth = 0;
};

// Where the frame goes: the view size plus the frame's decoration (none in full
// screen), cut to the work area, with room for the scroll bar that a cut side
// needs when the other side has it, centred in the work area (never at a
// negative position). Returns the outer frame rectangle.
Rect placeFrame(Size view, const Rect& workArea, const FrameMetrics& metrics, bool fullScreen);

// Which scroll bars the container shows, and the room left for the view.
struct ScrollBars {
    bool horizontal = false;
    bool vertical = false;
    Size available;
};
// Bars only without scaling and outside full screen: vertical when the view is
// taller than the room, horizontal when wider, decided again with the room the
// first bars leave.
ScrollBars chooseScrollBars(Size view, Size container, int horizontalBarHeight, int verticalBarWidth, bool barsAllowed);

// Where the view sits in the container: centred on each axis where it is
// smaller than the room, else from the top-left with the room's size.
Rect placeView(Size view, Size available);

// The scroll position kept inside the picture: at most view size - visible size on each axis, never negative.
Point clampScroll(Point scroll, Size view, Size visible);

}  // namespace rurovaz::viewer
