/*
 * Keeps the pressed state of the drawing buttons, mirrors it in the tool's window and reports each
 * accepted press to the agent as an extension message.
 */
#include "viewer/features/DrawingTool.h"

#include "common/core/Log.h"

namespace rurovaz::viewer {

void DrawingTool::open() {
    if (open_) {
        return;
    }
    down_ = {};
    display_.create();
    open_ = true;
}

void DrawingTool::close() {
    if (!open_) {
        return;
    }
    down_ = {};
    // Cleared before the window goes, so a close() called again during destroy() returns early and
    // kClosed is sent once.
    open_ = false;
    display_.destroy();
    rfb_.sendExtension(kClosed);
}

void DrawingTool::press(int button) {
    if (!open_ || button < 0 || button >= DrawingToolDisplay::kButtonCount) {
        Log::write("drawing tool button %d ignored", button);
        return;
    }
    uint8_t subtype = kButton8;
    if (button < 8) {
        const int groupStart = button < 4 ? 0 : 4;
        for (int other = groupStart; other < groupStart + 4; ++other) {
            down_[other] = other == button;
        }
        display_.showButtons(down_);
        // Button 6 is in the second group: 17 + 6 - 4 gives 19.
        subtype = static_cast<uint8_t>((button < 4 ? kFirstGroup : kSecondGroup) + button - groupStart);
    }
    rfb_.sendExtension(subtype);
}

}  // namespace rurovaz::viewer
