/*
 * Works out how far the picture moves for one scroll action or timer tick, and in which direction.
 * The functions keep no state: the caller passes in the scroll position, sizes and pointer, and
 * gets a new position or a step back. Steps are not limited to the picture here; only scrollBy
 * clamps.
 */
#include "viewer/core/ScrollSteps.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace rurovaz::viewer {
namespace {

constexpr int kEdge = 32;
constexpr int kEdgeStep = 8;
constexpr int kRestRadius = 32;
constexpr int kMaxSpeed = 3;

}  // namespace

Point scrollBy(Point scroll, Point delta, Size view, Size visible, bool scaling) {
    if (scaling) {
        return Point{};
    }
    return clampScroll(Point{scroll.x + delta.x, scroll.y + delta.y}, view, visible);
}

Point autoScrollStep(const AutoScrollState& state, Point pointer, Point scroll, Size view, Size visible) {
    const bool wholeView = view.width <= visible.width && view.height <= visible.height;
    if (!state.enabled || !state.firstUpdateSeen || state.wheelScrollActive || state.ctrlAndAltHeld || !state.focused ||
        wholeView) {
        return Point{};
    }
    if (pointer.x < 0 || pointer.y < 0 || pointer.x >= visible.width || pointer.y >= visible.height) {
        return Point{};
    }
    // The far edge is tested first, so it wins where a visible length under 64 makes both zones
    // overlap. It ignores the scroll position, so a step can still come back at the picture's end.
    const auto axis = [](int position, int length, int scrolled) {
        if (position >= length - kEdge) {
            return kEdgeStep;
        }
        if (position < kEdge && scrolled > 0) {
            return -kEdgeStep;
        }
        return 0;
    };
    return Point{axis(pointer.x, visible.width, scroll.x), axis(pointer.y, visible.height, scroll.y)};
}

std::optional<WheelScrollStep> wheelScrollStep(Point offset) {
    const double distance = std::hypot(offset.x, offset.y);
    if (distance <= kRestRadius) {
        return std::nullopt;
    }
    // Distance is above 32 here, so the speed is at least 1.
    const int speed = std::min(static_cast<int>(distance / kRestRadius), kMaxSpeed);
    // Taking the absolute y folds the angle into 0 to 180, and `down` restores the sign. Offset
    // (60, -60) has distance 84.9, speed 2 and 45 degrees, giving step (16, -16) with cursor 209.
    const double degrees = std::atan2(std::abs(offset.y), offset.x) * 180.0 / std::numbers::pi;
    const int down = offset.y < 0 ? -1 : 1;
    // Cursors for the eight directions, clockwise from right: 202 right, 204 down, 206 left, 208 up.
    WheelScrollStep step;
    if (degrees < 30) {
        step = {{12, 0}, 202};
    } else if (degrees < 60) {
        step = {{8, 8 * down}, down > 0 ? 203 : 209};
    } else if (degrees <= 120) {
        step = {{0, 12 * down}, down > 0 ? 204 : 208};
    } else if (degrees <= 150) {
        step = {{-8, 8 * down}, down > 0 ? 205 : 207};
    } else {
        step = {{-12, 0}, 206};
    }
    step.delta.x *= speed;
    step.delta.y *= speed;
    return step;
}

}  // namespace rurovaz::viewer
