#pragma once

#include <QMainWindow>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "common/core/Clock.h"
#include "common/core/HandlerGuard.h"
#include "common/core/WindowSink.h"
#include "platform/ipc/WindowEndpoint.h"
#include "platform/keyboard/InputMethodState.h"
#include "viewer/core/KeyCommands.h"
#include "viewer/core/PointerInput.h"
#include "viewer/core/ViewerSession.h"
#include "viewer/features/AltTabCapture.h"
#include "viewer/features/CommandDispatcher.h"
#include "viewer/features/HotKeys.h"
#include "viewer/features/SessionClosing.h"
#include "viewer/features/SessionFrame.h"
#include "viewer/features/SessionTimeline.h"
#include "viewer/ui/FramebufferView.h"
#include "viewer/ui/ScrollContainer.h"
#include "viewer/ui/ViewKeyboard.h"
#include "viewer/ui/ViewerToolbar.h"

namespace rurovaz::viewer {

// What the frame's commands reach beyond the session itself; all of it outlives the attached session.
struct SessionCommandLinks {
    RemoteSettings& settings;
    OperatorPrompts& prompts;
    SessionModules& modules;
    FeatureCommands& features;
    SessionRights rights;
    bool serviceSession = true;
    // The features' own window messages (the module links' events); true when taken.
    std::function<bool(const WindowMessage&)> featureMessages;
    // Every command taken is noted there by its number; none when absent.
    SessionTimeline* timeline = nullptr;
};

// The session's frame window (`QORA_Viewer`): registered as a window endpoint
// so the launcher finds it, it shows the picture in its scroll container,
// keeps the title, scales, scrolls and goes full screen, turns the view's
// mouse into PointerEvents and runs every session command through its
// dispatcher: the menus, the hot keys and the commands of other programs.
// It carries out what the session thread posts to it and what the launcher
// sends. A failure of any of its calls into the session is logged and ends
// the session.
class SessionWindow : public QMainWindow,
                      public WindowSink,
                      public platform::WindowHandler,
                      public SessionFrame,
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

    // The options of `links.settings` take effect here.
    void attach(ViewerSession& session, SessionCommandLinks links);
    // Before the session object goes: the frame stops being findable and lets go of the session.
    void detach();
    // Makes the frame findable by the launcher; called once the connection exists.
    void registerEndpoint();

    // WindowSink: the session thread's messages, handled on this window's thread.
    void post(WindowMessage message) override;
    int64_t send(WindowMessage message) override;

    FramebufferView* view() const { return container_->view(); }
    // None in sub-monitor mode.
    ViewerToolbar* toolbar() const { return toolbar_; }
    // The sound status changed: the toolbar's sound pair follows.
    void soundStatusChanged(const SoundStatus& status);
    ScrollContainer* container() const { return container_; }
    // The session command `id`, as from the menu (on the window's thread); a failed send ends the session.
    void runCommand(uint32_t id);
    // Pop-up 0, 1 or 2 of the session menu as it is now, at `globalPos`; the chosen item's command runs.
    void showPopup(int index, QPoint globalPos);
    // What that pop-up shows now.
    std::vector<MenuItem> popupItems(int index) const;
    // The widget the pop-ups belong to.
    QWidget* popupParent();
    bool altTabCaptureInstalled() const { return altTab_ && altTab_->installed(); }
    // The display's input method, outliving the window: each time the view gets the focus it turns native-language
    // composition off, so keys reach the agent as typed. Until this is called the view leaves it alone.
    void useInputMethod(platform::InputMethodState* inputMethod) { inputMethod_ = inputMethod; }
    // Local files dropped on the view go to `hand`, in their order; until this is called the view takes no drops.
    void acceptFileDrops(std::function<void(const std::vector<std::filesystem::path>&)> hand);

    // SessionFrame: what the commands call (each on the window's thread).
    const ViewSettings& settings() const override { return settings_; }
    void scaleCommand(uint32_t id) override;
    uint32_t currentScale() const override;
    void setFullScreen(bool fullScreen) override;
    void setAlwaysOnTop(bool alwaysOnTop) override;
    void setAutoScroll(bool autoScroll) override;
    // Drawn into the picture or the local cursor: applied with the next update; a full update is asked for in 1 s.
    void setCursorDrawn(bool drawn) override;
    void setCursorYellow(bool yellow) override;
    // 40033: here, and in the second-monitor viewer's window when there is one.
    void toggleViewOnly() override;
    void selectMonitor(int selection) override;
    // 40054: this window shows the main monitor, another viewer the second.
    void showSecondMonitorElsewhere() override;
    bool keyCommand(uint32_t id) override;
    bool clickToolbarControl() override;
    bool fileTransferButtonEnabled() const override;
    void setAltTabCapture(bool on) override;
    void restore() override;
    // Queued, so that it may be asked from any thread and from inside a handler.
    void closeWithoutQuestions() override;
    void secondMonitorViewerEnded() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void handle(const WindowMessage& message);
    void showFailure(const QString& reason);
    void placeFrame();
    void refreshTitle();
    void requestFullUpdate();
    void startFullUpdateTimer(int delayMs);
    void applyOptions(const RemoteSettings& options);
    void saveScale();
    bool hotKey(uint8_t virtualKey, HotKeyModifiers held);
    void makeToolbar(const SessionCommandLinks& links);
    // The Alt+Tab capture is in place exactly while "SendAltTab" is on and the view has the focus.
    void followAltTabCapture();
    // Restored, in front, and on top for a moment only.
    void bringToFrontOnce();
    // The launcher ended the session: close without questions and without the end code back.
    void endByLauncher();
    void applyFullScreen();
    void tellFileModule();
    void applyViewCursor();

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
    std::optional<SessionCommandLinks> links_;
    std::unique_ptr<CommandDispatcher> dispatcher_;  // while a session is attached
    std::unique_ptr<SessionClosing> closing_;
    HotKeys hotKeys_;
    ViewerToolbar* toolbar_ = nullptr;
    std::unique_ptr<AltTabCapture> altTab_;
    bool closeWithoutQuestions_ = false;
    std::function<void(const std::vector<std::filesystem::path>&)> handDroppedFiles_;
    platform::InputMethodState* inputMethod_ = nullptr;
};

}  // namespace rurovaz::viewer
