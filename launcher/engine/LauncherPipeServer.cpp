/*
 * Answers requests on a named pipe, one client after another, on its own thread. run waits for a
 * client, serveClient reads its requests in a loop, and handle acts on each one and says whether
 * the client may stay. A check-in is compared with the shared SessionState and, when accepted,
 * sets viewerAccepted there; commands go to the window sink. A system error while reading or
 * writing costs only the current client, while one during the wait for a client ends the thread.
 */
#include "launcher/engine/LauncherPipeServer.h"

#include <cerrno>
#include <cstring>

#include "common/core/Log.h"
#include "platform/ipc/IpcError.h"

namespace rurovaz::launcher {
namespace {

// What the read failure of a client that went away is logged with.
constexpr int kIoPending = 997;

}  // namespace

LauncherPipeServer::LauncherPipeServer(const std::string& pipeId, SessionState& session, WindowSink& window)
    : session_(session), window_(window) {
    try {
        pipe_ = std::make_unique<platform::PipeServer>(launcher_pipe::pipeName(pipeId));
    } catch (const SystemError& e) {
        Log::write("Pipe 생성 에러 %d\n", e.errorNumber());
    } catch (const Exception& e) {
        Log::write("Pipe 생성 에러 %d\n", 0);
        Log::write("%s", e.what());
    }
}

LauncherPipeServer::~LauncherPipeServer() { stopAndJoin(); }

void LauncherPipeServer::onStop() {
    // pipe_ is empty when the constructor could not create the pipe; run() then returns at once
    // and there is nothing to stop.
    if (pipe_) {
        pipe_->stop();
    }
}

void LauncherPipeServer::run() {
    if (!pipe_) {
        return;
    }
    for (;;) {
        try {
            if (!pipe_->waitForClient()) {
                return;
            }
        } catch (const SystemError& e) {
            Log::write("ConnectNamedPipe failed, error code = %d", e.errorNumber());
            return;
        }
        serveClient();
        // The old client is cut off before the loop waits for the next one.
        pipe_->disconnect();
    }
}

void LauncherPipeServer::serveClient() {
    // One byte more than a read can fill, so the text always ends.
    char buffer[launcher_pipe::kRequestLimit + 1];
    for (;;) {
        // Cleared before each read so that nothing of a longer earlier request trails a shorter
        // one: after 20 bytes and then 5, strlen below finds no more than 5.
        std::memset(buffer, 0, sizeof buffer);
        size_t length = 0;
        try {
            length = pipe_->read(buffer, launcher_pipe::kRequestLimit);
        } catch (const SystemError& e) {
            Log::write("The Pipe's read function failed after ReadFile calling %d\n", e.errorNumber());
            return;
        }
        if (length == 0) {
            Log::write("The Pipe's read function failed after GetOverlappedResult calling %d\n", kIoPending);
            return;
        }
        if (!handle(launcher_pipe::parseRequest(std::string_view(buffer, std::strlen(buffer))))) {
            return;
        }
    }
}

bool LauncherPipeServer::handle(const launcher_pipe::Request& request) {
    using Kind = launcher_pipe::Request::Kind;
    switch (request.kind) {
        case Kind::CheckIn: {
            // Read once so that the check and the log line use the same value.
            const bool loggedIn = session_.loggedIn.load();
            if (request.id != session_.loginId() || !loggedIn) {
                Log::write("잘못된 ID(%s) 이거나 연결되지(%d) 않앗다.\n", request.id.c_str(), loggedIn ? 1 : 0);
                try {
                    pipe_->write(launcher_pipe::kRefuse.data(), launcher_pipe::kRefuse.size());
                } catch (const SystemError& e) {
                    Log::write("The Pipe's write function failed after WriteFile calling %d", e.errorNumber());
                }
                return false;
            }
            try {
                pipe_->write(launcher_pipe::kAccept.data(), launcher_pipe::kAccept.size());
            } catch (const SystemError& e) {
                Log::write("The Pipe's write function failed after WriteFile calling %d", e.errorNumber());
                return false;
            }
            // Set only after the answer was written, so a viewer whose answer failed does not
            // count as accepted.
            session_.viewerAccepted = true;
            return true;
        }
        case Kind::PostCommand:
            window_.post(commandMessage(request.command));
            return true;
        case Kind::None:
            // Such a request gets no answer, but the client stays connected and may send another.
            return true;
    }
    return true;
}

}  // namespace rurovaz::launcher
