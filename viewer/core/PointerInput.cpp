/*
 * Turns one mouse message into zero, one or two events. A repeated move is dropped first, then the
 * mask is built, view-only state drops the rest, and only then is the position scaled.
 */
#include "viewer/core/PointerInput.h"

#include <algorithm>

namespace rurovaz::viewer {

std::vector<PointerEvent> PointerTranslator::translate(const PointerMessage& message, Point scroll, Scale scale,
                                                       bool viewOnly) {
    if (message.kind == PointerKind::Move) {
        if (lastMove_ == message.view) {
            return {};
        }
        // Stored ahead of the view-only check, so a move made in view-only state still counts as
        // the last one.
        lastMove_ = message.view;
    }
    uint8_t mask = message.buttons & (button::kLeft | button::kMiddle | button::kRight);
    if (message.kind == PointerKind::Wheel) {
        mask |= message.wheelAway ? button::kWheelAway : button::kWheelTowards;
    }
    if (viewOnly) {
        return {};
    }
    const Point at = toFramebuffer(message.view, scroll, scale);
    const auto x = static_cast<uint16_t>(std::min(at.x, 0xFFFF));
    const auto y = static_cast<uint16_t>(std::min(at.y, 0xFFFF));
    std::vector<PointerEvent> events{PointerEvent{mask, x, y}};
    if (message.kind == PointerKind::Wheel) {
        events.push_back(PointerEvent{0, x, y});
    }
    return events;
}

}  // namespace rurovaz::viewer
