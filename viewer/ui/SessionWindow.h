#pragma once

#include <QMainWindow>
#include <QTimer>
#include <memory>

#include "common/core/Clock.h"
#include "common/core/HandlerGuard.h"
#include "common/core/WindowSink.h"
#include "platform/ipc/WindowEndpoint.h"
#include "viewer/core/KeyCommands.h"
#include "viewer/core/PointerInput.h"
#include "viewer/core/ViewerSession.h"
#include "viewer/ui/FramebufferView.h"
#include "viewer/ui/ScrollContainer.h"
#include "viewer/ui/ViewKeyboard.h"

namespace rurovaz::viewer {

// The view settings the frame works with (the settings file and its menus keep them).
struct ViewSettings {
    bool fullScreen = false;
    bool alwaysOnTop = true;  // "AlwaysTop"
    bool autoScroll = true;   // "AutoScroll"; wheel-button scroll is on exactly when this is off
    bool cursorDrawn = true;  // "Cursor"
};

// The session's frame window (`QORA_Viewer`): registered as a window endpoint
// so the launcher finds it, it shows the picture in its scroll container,
// keeps the title, scales, scrolls and goes full screen, turns the view's
// mouse into PointerEvents and runs the key-sequence commands. It carries out
// what the session thread posts to it and what the launcher sends. A failure
// of any of its calls into the session is logged and ends the session.
class SessionWindow : public QMainWindow,
                      public WindowSink,
                      public platform::WindowHandler,
                      private ViewPointerHandler {
    Q_OBJECT
public:
    // Timers by name, so tests can fire them: the full update request (500 ms
    // after a new size, 1000 ms after a cursor-mode change), the wheel-button
    // scroll step and the edge auto-scroll step (50 ms each).
    static constexpr const char* kFullUpdateTimerName = "fullUpdateTimer";
    static constexpr const char* kWheelScrollTimerName = "wheelScrollTimer";
    static constexpr const char* kAutoScrollTimerName = "autoScrollTimer";
    // The file module's window is told the full-screen state with this message.
    static constexpr uint32_t kFullScreenNotice = 6024;
    // The box that shows why a standard session ended.
    static constexpr const char* kFailureBoxName = "sessionFailureBox";

    SessionWindow();
    ~SessionWindow() override;

    void attach(ViewerSession& session);
    // Before the session object goes: the frame stops being findable and lets go of the session.
    void detach();
    // Makes the frame findable by the launcher; called once the connection exists.
    void registerEndpoint();

    // WindowSink: the session thread's messages, handled on this window's thread.
    void post(WindowMessage message) override;
    int64_t send(WindowMessage message) override;

    FramebufferView* view() const { return container_->view(); }
    ScrollContainer* container() const { return container_; }
    const ViewSettings& settings() const { return settings_; }

    // What the menus call (each on the window's thread).
    // 40017 100 %, 40018 75 %, 40019 50 %, 40020 fit to window (a toggle).
    void scaleCommand(uint32_t id);
    void setFullScreen(bool fullScreen);
    void setAlwaysOnTop(bool alwaysOnTop);
    void setAutoScroll(bool autoScroll);
    // Drawn into the picture or the local cursor: applied with the next update; a full update is asked for in 1 s.
    void setCursorDrawn(bool drawn);
    // 40033: here, and in the second-monitor viewer's window when there is one.
    void toggleViewOnly();
    // 40048, 40049, 40050: all monitors (0), the main one (1), the second (2).
    void selectMonitor(int selection);
    // 40054: this window shows the main monitor, another viewer the second.
    void showSecondMonitorElsewhere();
    // The key-sequence menu commands and Alt+Tab forwarding (2036 to 2039);
    // false when `id` is neither.
    bool keyCommand(uint32_t id);

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    void handle(const WindowMessage& message);
    void showFailure(const QString& reason);
    void placeFrame();
    void refreshTitle();
    void requestFullUpdate();
    void startFullUpdateTimer(int delayMs);
    // Queued, so that it may be asked from any thread and from inside a handler.
    void closeWithoutQuestions();
    // Restored, in front, and on top for a moment only.
    void bringToFrontOnce();
    // The launcher ended the session: close without questions and without the end code back.
    void endByLauncher();
    void applyFullScreen();
    void tellFileModule();
    void applyViewCursor();
    void runCommand(uint32_t id);

    // The view's mouse.
    void pointerMessage(const PointerMessage& message, Qt::MouseButton changed, bool down) override;
    bool wheelScrollTakes(const PointerMessage& message, Qt::MouseButton changed, bool down);
    void wheelScrollTick();
    void autoScrollTick();
    void sendPointer(const PointerMessage& message);
    KeyCommands::Context keyContext() const;

    // platform::WindowHandler, on the endpoint's thread: every action hops to the window's thread.
    void onCommand(uint32_t id) override;
    void onUserMessage(uint32_t message, int64_t parameter) override;
    int64_t onCopyData(uint32_t tag, std::span<const uint8_t> data) override;
    void onBringToFront() override;
    void onClose() override;

    ViewerSession* session_ = nullptr;
    ScrollContainer* container_ = nullptr;
    HandlerGuard guard_{[this] { closeWithoutQuestions(); }};
    ViewSettings settings_;
    QTimer titleTimer_;
    QTimer* fullUpdateTimer_ = nullptr;
    QTimer* wheelScrollTimer_ = nullptr;
    QTimer* autoScrollTimer_ = nullptr;
    PointerTranslator pointer_;
    Point lastPointer_;  // where the mouse last was over the view
    bool wheelScrolling_ = false;
    Point wheelAnchor_;  // where the middle button went down
    bool cursorDrawnApplied_ = true;
    bool viewOnly_ = false;         // as the session last reported it
    bool placeWhenFramed_ = false;  // placed before the window system's frame was known
    Qt::WindowFlags normalFlags_;
    Clock::TimePoint sessionStart_{};
    bool running_ = false;
    std::unique_ptr<platform::WindowEndpoint> endpoint_;
    std::unique_ptr<ViewKeyboard> keyboard_;  // while a session is attached
};

}  // namespace rurovaz::viewer
