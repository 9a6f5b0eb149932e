// launcher-sim: the launcher's side of one viewer session without the main
// server: the launcher's own pipe server (which answers the viewer's check-in)
// and a window of the launcher's class (which receives the viewer's event codes).
//   launcher-sim --pipe PIPE-ID --login ID
// Prints "launcher-sim ready" once both exist, then one line per event code,
// and runs until SIGINT or SIGTERM.
#include <cstdio>
#include <string>

#include "common/contracts/WindowNames.h"
#include "common/core/Log.h"
#include "common/core/WindowSink.h"
#include "launcher/engine/LauncherPipeServer.h"
#include "launcher/engine/SessionState.h"
#include "platform/ipc/WindowEndpoint.h"
#include "platform/system/EndSignals.h"
#include "tools/support/CommandLine.h"

namespace {

using namespace rurovaz;

void printEvent(const char* how, int64_t code) {
    std::printf("launcher-sim: event code %lld (%s)\n", static_cast<long long>(code), how);
    std::fflush(stdout);
}

// Codes the viewer sends to the window by class.
class LauncherWindow : public platform::WindowHandler {
public:
    void onCommand(uint32_t id) override { printEvent("window command", id); }
    void onUserMessage(uint32_t message, int64_t parameter) override {
        std::printf("launcher-sim: message %u (%lld)\n", message, static_cast<long long>(parameter));
        std::fflush(stdout);
    }
    int64_t onCopyData(uint32_t tag, std::span<const uint8_t> data) override {
        std::printf("launcher-sim: copy-data %u, %zu bytes\n", tag, data.size());
        std::fflush(stdout);
        return 0;
    }
    void onBringToFront() override {
        std::printf("launcher-sim: brought to the front\n");
        std::fflush(stdout);
    }
    void onClose() override {}
};

// Codes a pipe client asks to have posted to the launcher's main window.
class PrintingSink : public WindowSink {
public:
    void post(WindowMessage message) override { printEvent("posted through the pipe", message.wParam); }
    int64_t send(WindowMessage message) override {
        post(std::move(message));
        return 0;
    }
};

constexpr const char* kUsage = "usage: launcher-sim --pipe PIPE-ID --login ID";

}  // namespace

int main(int argc, char** argv) {
    if (tools::answerHelp(argc, argv, kUsage)) {
        return 0;
    }
    Log::setPrefix("launcher-sim : ");
    std::string pipeId;
    std::string login;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--pipe") {
            pipeId = argv[i + 1];
        } else if (option == "--login") {
            login = argv[i + 1];
        } else {
            return tools::usageError(kUsage, "launcher-sim: unknown option " + option);
        }
    }
    if (pipeId.empty() || login.empty()) {
        return tools::usageError(kUsage);
    }
    const platform::EndSignals endSignals;  // before any thread starts, so all inherit the blocking
    try {
        launcher::SessionState session;
        session.setLoginId(login);
        session.loggedIn = true;
        PrintingSink sink;
        LauncherWindow handler;
        platform::WindowEndpoint window(window_name::kLauncherClass, "launcher-sim", handler);
        launcher::LauncherPipeServer pipe(pipeId, session, sink);
        pipe.resume();
        std::printf("launcher-sim ready\n");
        std::fflush(stdout);
        endSignals.wait();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "launcher-sim: %s\n", e.what());
        return 1;
    }
    return 0;
}
