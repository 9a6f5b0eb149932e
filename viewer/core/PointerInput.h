#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "viewer/core/ViewGeometry.h"

namespace rurovaz::viewer {

// Button mask bits of a PointerEvent.
namespace button {
inline constexpr uint8_t kLeft = 1;
inline constexpr uint8_t kMiddle = 2;
inline constexpr uint8_t kRight = 4;
inline constexpr uint8_t kWheelAway = 8;      // a wheel turn away from the operator
inline constexpr uint8_t kWheelTowards = 16;  // towards the operator
}  // namespace button

struct PointerEvent {
    uint8_t mask = 0;
    uint16_t x = 0;
    uint16_t y = 0;
    bool operator==(const PointerEvent&) const = default;
};

enum class PointerKind { Move, Button, Wheel };

// One mouse message of the view: where (view coordinates), which buttons are
// held after it, and for a wheel message the direction.
struct PointerMessage {
    PointerKind kind = PointerKind::Move;
    Point view;
    uint8_t buttons = 0;  // kLeft | kMiddle | kRight
    bool wheelAway = false;
};

// Turns the view's mouse messages into PointerEvents in framebuffer
// coordinates: a move to where the last move was sends nothing; in view-only
// state nothing is sent; a wheel turn is its bit, then the same place with mask 0.
class PointerTranslator {
public:
    std::vector<PointerEvent> translate(const PointerMessage& message, Point scroll, Scale scale, bool viewOnly);

private:
    std::optional<Point> lastMove_;
};

}  // namespace rurovaz::viewer
