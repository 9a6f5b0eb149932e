#pragma once

#include <cstdint>

namespace rurovaz::viewer {

// The view settings the frame works with (the settings file and its menus keep them).
struct ViewSettings {
    bool fullScreen = false;
    bool alwaysOnTop = true;    // "AlwaysTop"
    bool autoScroll = true;     // "AutoScroll"; wheel-button scroll is on exactly when this is off
    bool cursorDrawn = true;    // "Cursor"
    bool cursorYellow = false;  // "CursorInvert"
};

// What the command dispatcher asks of the session's frame window. Every call on the window thread.
class SessionFrame {
public:
    virtual ~SessionFrame() = default;

    virtual const ViewSettings& settings() const = 0;
    // 40017 100 %, 40018 75 %, 40019 50 %, 40020 fit to window (a toggle).
    virtual void scaleCommand(uint32_t id) = 0;
    // The scale command whose state the view shows now.
    virtual uint32_t currentScale() const = 0;
    virtual void setFullScreen(bool fullScreen) = 0;
    virtual void setAlwaysOnTop(bool alwaysOnTop) = 0;
    virtual void setAutoScroll(bool autoScroll) = 0;
    virtual void setCursorDrawn(bool drawn) = 0;
    virtual void setCursorYellow(bool yellow) = 0;
    virtual void toggleViewOnly() = 0;
    virtual void selectMonitor(int selection) = 0;
    virtual void showSecondMonitorElsewhere() = 0;
    // The key-sequence commands and Alt+Tab forwarding; false when `id` is neither.
    virtual bool keyCommand(uint32_t id) = 0;
    // 40052: false when there is no toolbar (sub-monitor mode).
    virtual bool clickToolbarControl() = 0;
    virtual bool fileTransferButtonEnabled() const = 0;
    // "SendAltTab" changed: the local Alt+Tab capture follows the focus while on.
    virtual void setAltTabCapture(bool on) = 0;
    virtual void restore() = 0;
    // Closes the frame without the closing questions.
    virtual void closeWithoutQuestions() = 0;
    virtual void secondMonitorViewerEnded() = 0;
};

}  // namespace rurovaz::viewer
