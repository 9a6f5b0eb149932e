#include "launcher/engine/LauncherPipeServer.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/core/Log.h"
#include "platform/ipc/IpcError.h"

namespace rurovaz::launcher {
namespace {

constexpr std::string_view kCheckClient = "checkClient:";
constexpr std::string_view kMyMsg = "MyMsg ";
// The sizes on the wire count the terminating zero.
constexpr std::string_view kAccept{"acceptok", 9};
constexpr std::string_view kRefuse{"dont_accept", 12};
// What the read failure of a client that went away is logged with.
constexpr int kIoPending = 997;

}  // namespace

LauncherPipeServer::LauncherPipeServer(const std::string& pipeId, SessionState& session, WindowSink& window)
    : session_(session), window_(window) {
    try {
        pipe_ = std::make_unique<platform::PipeServer>(pipeName(pipeId));
    } catch (const SystemError& e) {
        Log::write("Pipe 생성 에러 %d\n", e.errorNumber());
    } catch (const Exception& e) {
        Log::write("Pipe 생성 에러 %d\n", 0);
        Log::write("%s", e.what());
    }
}

LauncherPipeServer::~LauncherPipeServer() { stopAndJoin(); }

void LauncherPipeServer::onStop() {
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
        pipe_->disconnect();
    }
}

void LauncherPipeServer::serveClient() {
    // One byte more than a read can fill, so the text always ends.
    char buffer[kReadSize + 1];
    for (;;) {
        std::memset(buffer, 0, sizeof buffer);
        size_t length = 0;
        try {
            length = pipe_->read(buffer, kReadSize);
        } catch (const SystemError& e) {
            Log::write("The Pipe's read function failed after ReadFile calling %d\n", e.errorNumber());
            return;
        }
        if (length == 0) {
            Log::write("The Pipe's read function failed after GetOverlappedResult calling %d\n", kIoPending);
            return;
        }
        if (!handle(parsePipeRequest(std::string_view(buffer, std::strlen(buffer))))) {
            return;
        }
    }
}

bool LauncherPipeServer::handle(const PipeRequest& request) {
    switch (request.kind) {
        case PipeRequest::Kind::CheckIn: {
            const bool loggedIn = session_.loggedIn.load();
            if (request.id != session_.loginId() || !loggedIn) {
                Log::write("잘못된 ID(%s) 이거나 연결되지(%d) 않앗다.\n", request.id.c_str(), loggedIn ? 1 : 0);
                try {
                    pipe_->write(kRefuse.data(), kRefuse.size());
                } catch (const SystemError& e) {
                    Log::write("The Pipe's write function failed after WriteFile calling %d", e.errorNumber());
                }
                return false;
            }
            try {
                pipe_->write(kAccept.data(), kAccept.size());
            } catch (const SystemError& e) {
                Log::write("The Pipe's write function failed after WriteFile calling %d", e.errorNumber());
                return false;
            }
            session_.viewerAccepted = true;
            return true;
        }
        case PipeRequest::Kind::PostCommand:
            window_.post(commandMessage(request.command));
            return true;
        case PipeRequest::Kind::None:
            return true;
    }
    return true;
}

PipeRequest parsePipeRequest(std::string_view text) {
    PipeRequest request;
    if (text.find(kCheckClient) != std::string_view::npos) {
        std::string_view id = text.substr(text.find(':') + 1);
        id = id.substr(0, id.find('@')).substr(0, LauncherPipeServer::kMaxIdLength);
        request.kind = PipeRequest::Kind::CheckIn;
        request.id = std::string(id);
        return request;
    }
    const size_t message = text.find(kMyMsg);
    if (message != std::string_view::npos) {
        request.kind = PipeRequest::Kind::PostCommand;
        const std::string rest(text.substr(message));
        if (std::sscanf(rest.c_str(), "MyMsg %d", &request.command) != 1) {
            request.command = 0;
        }
    }
    return request;
}

}  // namespace rurovaz::launcher
