/*
 * Serves a named pipe on its own thread, one client after another, until it is told to stop. run()
 * creates the pipe and waits for clients, serveClient() splits what it reads into texts, and
 * answer() replies with the stored arguments or reports that they were taken. mutex_ guards the
 * arguments and the pointer through which another thread can stop a waiting server.
 */
#include "viewer/core/ViewerPipeServer.h"

#include <array>
#include <chrono>

#include "common/contracts/ViewerPipe.h"
#include "common/core/Log.h"
#include "platform/ipc/IpcError.h"

namespace rurovaz::viewer {

std::string ViewerPipeServer::tickCountName() {
    const auto ticks =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    // Keeps the low 32 bits and reads them as signed, so the name may start with a minus:
    // 3000000000 ms becomes -1294967296.
    return std::to_string(static_cast<int32_t>(static_cast<uint32_t>(ticks)));
}

ViewerPipeServer::ViewerPipeServer(std::string name, std::function<void()> onFileModuleReady)
    : name_(std::move(name)), onFileModuleReady_(std::move(onFileModuleReady)) {}

// Joined here because run() uses members of this class, which are gone by the time the base
// destructor runs.
ViewerPipeServer::~ViewerPipeServer() { stopAndJoin(); }

void ViewerPipeServer::setFileModuleArguments(std::string arguments) {
    std::lock_guard<std::mutex> guard(mutex_);
    arguments_ = std::move(arguments);
}

void ViewerPipeServer::onStop() {
    // Holding the lock keeps the server alive during stop(): run() must take the same lock to
    // clear server_ before its local object is destroyed.
    std::lock_guard<std::mutex> guard(mutex_);
    if (server_ != nullptr) {
        server_->stop();
    }
}

void ViewerPipeServer::run() {
    std::unique_ptr<platform::PipeServer> server;
    try {
        server = std::make_unique<platform::PipeServer>("\\\\.\\pipe\\" + name_);
    } catch (const platform::IpcError& e) {
        Log::write("Pipe 생성 에러 %d\n", e.errorNumber());
        return;
    } catch (const Exception& e) {
        Log::write("%s", e.what());
        Log::write("Pipe 생성 에러 %d\n", 0);
        return;
    }
    {
        std::lock_guard<std::mutex> guard(mutex_);
        // A stop that came earlier found server_ null and had nothing to stop. Testing the flag
        // under the lock, before the pointer is published, keeps run() from then waiting for a
        // client.
        if (isStopping()) {
            return;
        }
        server_ = server.get();
    }
    while (!isStopping() && server->waitForClient()) {
        serveClient(*server);
        server->disconnect();
    }
    std::lock_guard<std::mutex> guard(mutex_);
    server_ = nullptr;
}

void ViewerPipeServer::serveClient(platform::PipeServer& server) {
    std::array<char, viewer_pipe::kViewerReadSize> buffer{};
    // One splitter per client, so an unfinished text from one does not run into the next one's
    // first text.
    viewer_pipe::TextSplitter texts;
    for (;;) {
        size_t got = 0;
        try {
            got = server.read(buffer.data(), buffer.size());
        } catch (const platform::IpcError& e) {
            Log::write("The Pipe's read function failed after ReadFile calling %d\n", e.errorNumber());
            return;
        }
        if (got == 0) {
            if (!isStopping()) {
                Log::write("Unknown pipe error");
            }
            return;
        }
        for (const std::string& text : texts.feed(std::string_view(buffer.data(), got))) {
            if (!answer(server, viewer_pipe::parseRequest(text))) {
                return;
            }
        }
    }
}

bool ViewerPipeServer::answer(platform::PipeServer& server, viewer_pipe::Request request) {
    switch (request) {
        case viewer_pipe::Request::AskArguments: {
            std::string reply;
            {
                // The lock covers only the building of the reply. Writing under it would let a
                // slow client block onStop(), the very call that has to stop the server.
                std::lock_guard<std::mutex> guard(mutex_);
                reply = viewer_pipe::argumentsReply(arguments_);
            }
            try {
                server.write(reply.data(), reply.size());
            } catch (const platform::IpcError& e) {
                Log::write("file module arguments not written: %s", e.what());
                return false;
            }
            return true;
        }
        case viewer_pipe::Request::ArgumentsTaken:
            // Runs on the pipe thread, so the callback must not assume the thread that created the
            // server.
            onFileModuleReady_();
            return true;
        case viewer_pipe::Request::None:
            return true;
    }
    return true;
}

}  // namespace rurovaz::viewer
