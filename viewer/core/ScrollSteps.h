#pragma once

#include <optional>

#include "viewer/core/ViewGeometry.h"

namespace rurovaz::viewer {

// Scroll-bar steps: a line is 12 pixels, a page a quarter of the view.
inline constexpr int kScrollLine = 12;
inline int scrollPage(int viewLength) { return viewLength / 4; }

// The scroll position moved by `delta` and kept inside the picture; with scaling nothing scrolls.
Point scrollBy(Point scroll, Point delta, Size view, Size visible, bool scaling);

// What must hold for the edge auto-scroll to move the picture.
struct AutoScrollState {
    bool enabled = false;  // setting "AutoScroll"
    bool firstUpdateSeen = false;
    bool wheelScrollActive = false;
    bool ctrlAndAltHeld = false;
    bool focused = false;  // the view or the frame has the focus
};

// One tick of the edge auto-scroll (every 50 ms): 8 pixels towards an edge
// that the pointer is within 32 pixels of, inside the visible area. Nothing
// when the view is wholly visible or a condition fails.
Point autoScrollStep(const AutoScrollState& state, Point pointer, Point scroll, Size view, Size visible);

// One tick of the wheel-button scroll: the step for the pointer's offset from
// the point where the middle button went down, and the direction cursor to
// show (202 right, then clockwise to 209 up-right). Nothing within 32 pixels.
struct WheelScrollStep {
    Point delta;
    int cursor = 0;
};
std::optional<WheelScrollStep> wheelScrollStep(Point offset);

// The wheel-button mode's own cursor while the pointer rests near its start.
inline constexpr int kWheelScrollCursor = 210;

}  // namespace rurovaz::viewer
