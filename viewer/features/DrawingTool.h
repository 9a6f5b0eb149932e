#pragma once

#include <array>
#include <cstdint>

#include "viewer/core/RemoteInput.h"

namespace rurovaz::viewer {

// The drawing tool's window (dialog 176); the window side implements it.
class DrawingToolDisplay {
public:
    virtual ~DrawingToolDisplay() = default;
    static constexpr int kButtonCount = 9;
    using ButtonStates = std::array<bool, kButtonCount>;

    // Made owned by the view and shown.
    virtual void create() = 0;
    virtual void destroy() = 0;
    // Which buttons are drawn pressed.
    virtual void showButtons(const ButtonStates& down) = 0;
};

// The drawing tool: two groups of buttons where one press releases the others of its group (0 to 3, 4 to 7),
// button 8 on its own, each press sent to the agent. Closing for any cause tells the agent. Window thread.
class DrawingTool {
public:
    static constexpr uint8_t kClosed = 12;
    static constexpr uint8_t kFirstGroup = 13;   // buttons 0 to 3
    static constexpr uint8_t kSecondGroup = 17;  // buttons 4 to 7
    static constexpr uint8_t kButton8 = 21;

    DrawingTool(RemoteInput& rfb, DrawingToolDisplay& display) : rfb_(rfb), display_(display) {}

    // The drawing command opened it (extension 11 already sent).
    void open();
    // The operator, the drawing command or the agent (extension 12) closed it.
    void close();
    // Button 0 to 8 pressed; other numbers are ignored.
    void press(int button);

    bool isOpen() const { return open_; }
    const DrawingToolDisplay::ButtonStates& buttons() const { return down_; }

private:
    RemoteInput& rfb_;
    DrawingToolDisplay& display_;
    bool open_ = false;
    DrawingToolDisplay::ButtonStates down_{};
};

}  // namespace rurovaz::viewer
