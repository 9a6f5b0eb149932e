#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "common/core/Thread.h"
#include "common/core/WindowSink.h"
#include "launcher/engine/SessionState.h"
#include "platform/ipc/NamedPipe.h"

namespace rurovaz::launcher {

// What one read from a pipe client asks for.
struct PipeRequest {
    enum class Kind { None, CheckIn, PostCommand };
    Kind kind = Kind::None;
    std::string id;   // CheckIn: the ID after the first ':', cut at its first '@' and to 31 characters
    int command = 0;  // PostCommand: the number after "MyMsg " (0 when there is none)
};

// Reads the text of one read (up to its first zero byte): "checkClient:" or
// "MyMsg " anywhere in it; anything else asks for nothing.
PipeRequest parsePipeRequest(std::string_view text);

// The pipe "master<pipe ID>" on which the viewer started for this connection
// checks in ("checkClient:<ID>", answered "acceptok" or "dont_accept"), and on
// which any client may have an event code posted to the main window
// ("MyMsg <code>"). One client is served at a time; when it leaves, the next
// one is accepted.
class LauncherPipeServer : public Thread {
public:
    static constexpr size_t kReadSize = 512;
    static constexpr size_t kMaxIdLength = 31;

    // Creates the pipe at once, so a viewer may open it as soon as this returns;
    // a failure is logged and the thread then ends at once.
    LauncherPipeServer(const std::string& pipeId, SessionState& session, WindowSink& window);
    ~LauncherPipeServer() override;

    static std::string pipeName(const std::string& pipeId) { return "master" + pipeId; }

protected:
    void onStop() override;
    void run() override;

private:
    // False when the client is to be dropped.
    bool handle(const PipeRequest& request);
    void serveClient();

    SessionState& session_;
    WindowSink& window_;
    std::unique_ptr<platform::PipeServer> pipe_;
};

}  // namespace rurovaz::launcher
