#pragma once

#include <cstdint>
#include <vector>

#include "viewer/core/Framebuffer.h"

namespace rurovaz::viewer {

// Messages the session thread posts to its windows (through a WindowSink).
namespace message {

// WM_CLOSE to the frame; wParam 1: close without asking the operator.
constexpr uint32_t kClose = 0x0010;
// WM_USER + 1 to the view: an update with rectangles was drawn; the window
// answers by calling RfbSession::onUpdateDone() on its own thread.
constexpr uint32_t kUpdateDone = 0x0401;

// Our own notices, in the application range.
// The framebuffer exists with a new size: place the frame. wParam 1 after a
// new-size rectangle (the window then asks for a full update 500 ms later).
constexpr uint32_t kFramebufferReady = 0x8001;
// The hand-shake has finished: start the session clock and the title timer.
constexpr uint32_t kSessionRunning = 0x8002;
// Something shown in the title changed.
constexpr uint32_t kTitleChanged = 0x8003;
// Repaint these framebuffer areas; record: std::vector<Rect>.
constexpr uint32_t kInvalidate = 0x8004;
// The capture-target-missing indicator; wParam 1 on, 0 off.
constexpr uint32_t kCaptureTargetMissing = 0x8005;
// View-only state; wParam 1 view-only (arrow cursor), 0 control.
constexpr uint32_t kViewOnlyChanged = 0x8006;
// A pending cursor-mode change took effect; wParam 1 drawn, 0 local.
constexpr uint32_t kCursorModeApplied = 0x8007;
// The agent sent a new cursor shape (read it through RfbSession::cursor()).
constexpr uint32_t kCursorShape = 0x8008;
// The agent took the control button (extension 33, wParam 1) or gave it back (34, or 68 while view-only; 0).
constexpr uint32_t kControlHeldByAgent = 0x8009;
// The agent asked for the remote-screen hiding toggle (extension 24): the frame runs it as its menu command does.
constexpr uint32_t kScreenHidingToggled = 0x800A;
// A standard session ended on an error: show it, then close. Record: SessionFailureRecord.
constexpr uint32_t kSessionFailed = 0x800B;
// The session's first update, or the agent took or gave back the control (33, 34, 68): draw the toolbar again.
constexpr uint32_t kToolbarRefresh = 0x800C;

}  // namespace message
}  // namespace rurovaz::viewer
