#pragma once

#include <QMainWindow>
#include <QScrollArea>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <memory>

#include "common/core/Clock.h"
#include "common/core/HandlerGuard.h"
#include "common/core/WindowSink.h"
#include "platform/ipc/WindowEndpoint.h"
#include "viewer/core/ViewerSession.h"
#include "viewer/ui/ViewKeyboard.h"

namespace rurovaz::viewer {

// Shows the framebuffer unscaled; paints under the framebuffer lock.
class FramebufferView : public QWidget {
    Q_OBJECT
public:
    explicit FramebufferView(QWidget* parent = nullptr) : QWidget(parent) {}
    void setFramebuffer(Framebuffer* framebuffer) { framebuffer_ = framebuffer; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Framebuffer* framebuffer_ = nullptr;
};

// The session's frame window: registered as a window endpoint of class
// `QORA_Viewer`, it shows the picture in a scroll area, keeps the title, and
// carries out what the session thread posts to it and what the launcher sends.
// A failure of any of its calls into the session is logged and ends the session.
class SessionWindow : public QMainWindow, public WindowSink, public platform::WindowHandler {
    Q_OBJECT
public:
    // Asks for the whole picture 500 ms after the agent announced a new size.
    static constexpr const char* kFullUpdateTimerName = "fullUpdateTimer";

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

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void handle(const WindowMessage& message);
    void placeFrame();
    void refreshTitle();
    void requestFullUpdate();
    // Queued, so that it may be asked from any thread and from inside a handler.
    void closeWithoutQuestions();
    // Restored, in front, and on top for a moment only.
    void bringToFrontOnce();
    // The launcher ended the session: close without questions and without the end code back.
    void endByLauncher();

    // platform::WindowHandler, on the endpoint's thread: every action hops to the window's thread.
    void onCommand(uint32_t id) override;
    void onUserMessage(uint32_t message, int64_t parameter) override;
    int64_t onCopyData(uint32_t tag, std::span<const uint8_t> data) override;
    void onBringToFront() override;
    void onClose() override;

    ViewerSession* session_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    FramebufferView* view_ = nullptr;
    HandlerGuard guard_{[this] { closeWithoutQuestions(); }};
    QTimer titleTimer_;
    QTimer* fullUpdateTimer_ = nullptr;
    Clock::TimePoint sessionStart_{};
    bool running_ = false;
    std::unique_ptr<platform::WindowEndpoint> endpoint_;
    std::unique_ptr<ViewKeyboard> keyboard_;  // while a session is attached
};

}  // namespace rurovaz::viewer
