#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "common/contracts/LauncherPipe.h"
#include "common/core/Thread.h"
#include "common/core/WindowSink.h"
#include "launcher/engine/SessionState.h"
#include "platform/ipc/NamedPipe.h"

namespace rurovaz::launcher {

// The launcher's side of the launcher pipe for one connection: accepts the
// check-in of a viewer that names the connection's logged-in ID, and posts the
// event codes clients ask for to the main window. One client is served at a
// time; when it leaves, the next one is accepted.
class LauncherPipeServer : public Thread {
public:
    // Creates the pipe at once, so a viewer may open it as soon as this returns;
    // a failure is logged and the thread then ends at once.
    LauncherPipeServer(const std::string& pipeId, SessionState& session, WindowSink& window);
    ~LauncherPipeServer() override;

protected:
    void onStop() override;
    void run() override;

private:
    // False when the client is to be dropped.
    bool handle(const launcher_pipe::Request& request);
    void serveClient();

    SessionState& session_;
    WindowSink& window_;
    std::unique_ptr<platform::PipeServer> pipe_;
};

}  // namespace rurovaz::launcher
