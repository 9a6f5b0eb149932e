#pragma once

// The real Veskor on an X display of its own (openbox managing it), started as the launcher starts it: launcher-sim
// plays the launcher's pipe and window, agent-sim the remote PC dialled directly. The processes are ended by their
// pids when the session goes.
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/cipher/HandOverFile.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Eventually.h"
#include "tests/support/TempDir.h"
#include "tests/support/VirtualDisplay.h"
#include "tests/viewer/PrivateRuntime.h"
#include "tests/viewer/SessionFixture.h"

namespace rurovaz::viewer::test {

class DesktopSessionFixture {
protected:
    DesktopSessionFixture() { std::filesystem::create_directories(base.path() / "data" / "Brindlecom"); }

    // An X client run to its end on the test's display; bounded by `timeout`.
    int runOnDisplay(const std::string& command) const {
        return std::system(("DISPLAY=" + display.name() + " timeout 20 " + command + " >/dev/null 2>&1").c_str());
    }

    std::unique_ptr<rurovaz::test::ChildProcess> startTool(const std::string& name,
                                                           const std::vector<std::string>& arguments) {
        return std::make_unique<rurovaz::test::ChildProcess>(
            name, rurovaz::test::ChildOptions{.arguments = arguments,
                                              .environment = {{"XDG_RUNTIME_DIR", runtime.path().string()}},
                                              .outputFile = base.path() / (name + ".out")});
    }

    // What follows `marker` on its line of the tool's output, once it printed one.
    std::string awaitOutput(const std::string& name, const std::string& marker) {
        std::string rest;
        EXPECT_TRUE(rurovaz::test::eventually([&] {
            const std::string out = rurovaz::test::fileContents(base.path() / (name + ".out"));
            const size_t at = out.find(marker);
            const size_t end = at == std::string::npos ? at : out.find('\n', at);
            if (end == std::string::npos) {
                return false;
            }
            rest = out.substr(at + marker.size(), end - at - marker.size());
            return true;
        })) << name
            << " never printed " << marker;
        return rest;
    }

    std::filesystem::path viewerLog() const { return base.path() / "veskor.log"; }

    // The launcher's stand-in, the agent and the viewer, ended in that order's reverse.
    struct Session {
        std::unique_ptr<rurovaz::test::ChildProcess> launcher;
        std::unique_ptr<rurovaz::test::ChildProcess> agent;
        std::unique_ptr<rurovaz::test::ChildProcess> veskor;
        Session() = default;
        Session(Session&&) = default;
        ~Session() {
            for (rurovaz::test::ChildProcess* process : {veskor.get(), agent.get(), launcher.get()}) {
                if (process != nullptr) {
                    process->terminate();
                    process->waitExit();
                }
            }
        }
    };

    // `agentArguments` beside the connection; `viewerEnvironment` on top of the viewer's usual one.
    Session startSession(const std::vector<std::string>& agentArguments,
                         const std::map<std::string, std::string>& viewerEnvironment = {}) {
        Session session;
        session.launcher = startTool("launcher-sim", {"--pipe", "77", "--login", "ab12"});
        awaitOutput("launcher-sim", "launcher-sim ready");
        std::vector<std::string> arguments{"--listen", "0"};
        arguments.insert(arguments.end(), agentArguments.begin(), agentArguments.end());
        session.agent = startTool("agent-sim", arguments);
        const std::string port = awaitOutput("agent-sim", "listening on ");
        HandOverFile(base.path() / "data" / "Brindlecom" / "QORAOpt.bin", settings.cipher)
            .write(CipherSeeds{7, 8, 9, 10, 11},
                   "pipe=77<br>outerip=198.51.100.1<br>qoraid=ab12<br>ip=127.0.0.1<br>port=" + port);
        std::map<std::string, std::string> environment = display.environment();
        environment.insert({{"RUROVAZ_DATA_DIR", (base.path() / "data").string()},
                            {"XDG_RUNTIME_DIR", runtime.path().string()},
                            {"RUROVAZ_LOG_FILE", viewerLog().string()},
                            {"DBUS_SESSION_BUS_ADDRESS", "disabled:"}});
        for (const auto& [name, value] : viewerEnvironment) {
            environment[name] = value;
        }
        session.veskor = std::make_unique<rurovaz::test::ChildProcess>(
            "Veskor", rurovaz::test::ChildOptions{.environment = environment});
        return session;
    }

    rurovaz::test::VirtualDisplay display{{.windowManager = true}};
    rurovaz::test::TempDir base;
    PrivateRuntime runtime;
    ServiceSettings settings = testSettings();
};

}  // namespace rurovaz::viewer::test
