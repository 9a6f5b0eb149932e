/*
 * Reaches the launcher by two separate routes: a named pipe that carries a check-in message and
 * its reply, and a window that receives command codes. The check-in connects, writes, then reads
 * one reply, and keeps the pipe open when that reply is no refusal. One mutex guards the pipe in
 * the check-in, the close and the open query; the window route shares nothing with it.
 */
#include "viewer/core/LauncherLink.h"

#include <array>

#include "common/contracts/LauncherPipe.h"
#include "common/contracts/WindowNames.h"
#include "common/core/Log.h"
#include "platform/ipc/IpcError.h"
#include "platform/ipc/WindowTarget.h"

namespace rurovaz::viewer {

// Does not lock mutex_ itself; checkIn already holds it. When connecting throws, the assignment is
// not reached and pipe_ keeps its former value.
bool LauncherPipe::open(const std::string& pipeName, const char* failureFormat) {
    try {
        pipe_ = std::make_unique<platform::PipeClient>(pipeName);
        return true;
    } catch (const platform::IpcError& e) {
        Log::write(failureFormat, e.errorNumber());
        return false;
    } catch (const Exception& e) {
        Log::write("%s", e.what());
        Log::write(failureFormat, 0);
        return false;
    }
}

bool LauncherPipe::checkIn(const std::string& pipeId, const std::string& sessionId) {
    std::lock_guard<std::mutex> guard(mutex_);
    const std::string pipeName = launcher_pipe::pipeName(pipeId);
    open(pipeName, "SetPipeName4Launcher() Connect to pipe server failed, error code = %d");
    // With no pipe after the first attempt, one more follows at once, logged under its own text.
    if (!pipe_ && !open(pipeName, "SendMsgByPipe() Connect to pipe server failed, error code = %d")) {
        return false;
    }
    const std::string message = launcher_pipe::checkInMessage(sessionId);
    try {
        pipe_->write(message.data(), message.size());
    } catch (const platform::IpcError& e) {
        Log::write("WriteFile failed, error code = %d", e.errorNumber());
        pipe_.reset();
        return false;
    }
    std::array<char, launcher_pipe::kReplyLimit> reply{};
    size_t got = 0;
    try {
        got = pipe_->read(reply.data(), reply.size());
    } catch (const platform::IpcError& e) {
        Log::write("ReadFile failed, error code = %d", e.errorNumber());
        pipe_.reset();
        return false;
    }
    // A read of zero bytes raises no exception, so it is turned into a failure here, before the
    // reply is examined.
    if (got == 0) {
        Log::write("ReadFile failed, error code = %d", 109);  // the pipe has been ended
        pipe_.reset();
        return false;
    }
    // The view covers just the bytes received, so the reply needs no terminating zero.
    if (launcher_pipe::isRefusal(std::string_view(reply.data(), got))) {
        Log::write("dont_accept\n");
        pipe_.reset();
        return false;
    }
    return true;
}

// Waits for the mutex, so a close during a check-in takes effect after that check-in has returned.
void LauncherPipe::close() {
    std::lock_guard<std::mutex> guard(mutex_);
    pipe_.reset();
}

bool LauncherPipe::isOpen() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return pipe_ != nullptr;
}

// The window is looked up anew for each code, so no handle is kept between calls. Failures are
// logged and not reported to the caller.
void LauncherWindow::notify(uint32_t code) {
    const std::optional<platform::WindowInfo> window = platform::findWindowByClass(window_name::kLauncherClass);
    if (!window) {
        Log::write("뷰어 런처를 찾을수 없다.");
        return;
    }
    try {
        platform::WindowTarget(*window).command(code, platform::Delivery::Send);
    } catch (const Exception& e) {
        Log::write("launcher event %u not delivered: %s", code, e.what());
    }
}

}  // namespace rurovaz::viewer
