/*
 * Prepares what tests of the viewer's modules share: a relay for the module's connection, a
 * logged-in session with its window, and the hot key sent to that window. Failures come back in
 * two ways. A relay that does not report listening throws, while a session that does not come up
 * records a test failure and returns nothing, so the caller has to check the result before using
 * the window.
 */
#include "tests/integration/support/ModuleRig.h"

#include <gtest/gtest.h>

#include "tests/support/Eventually.h"

namespace rurovaz::integration {

std::unique_ptr<Tool> startModuleRelay(Rig& rig, uint16_t port, const std::string& name) {
    auto relay = std::make_unique<Tool>(
        "relay-sim", std::vector<std::string>{"--port", std::to_string(port), "--bind", rig.addresses().servers},
        rig.recordFolder() / (name + ".out"),
        std::map<std::string, std::string>{{"RUROVAZ_SERVICE_INI", rig.programEnvironment().at("RUROVAZ_SERVICE_INI")}},
        std::filesystem::path());
    if (!relay->output().awaitLine("relay-sim listening on")) {
        throw std::runtime_error("the " + name + " did not listen: " + relay->output().text());
    }
    return relay;
}

void pressHotKey(Rig& rig, const ScreenWindow& session, char letter) {
    // xdotool types into whichever window has the focus, so the session window needs it first.
    rig.focus(session);
    rig.display().runTool("xdotool", {"keydown", "Control_L", "keydown", "Alt_L", "key", std::string(1, letter),
                                      "keyup", "Alt_L", "keyup", "Control_L"});
}

std::optional<ScreenWindow> awaitWindowOf(Rig& rig, const std::string& program, int width) {
    std::optional<ScreenWindow> found;
    // The outcome is not checked here: when the wait runs out, `found` is still empty and says so.
    test::eventually([&] {
        for (const ScreenWindow& window : rig.windowsOf(program)) {
            if (window.area.width() == width) {
                found = window;
                return true;
            }
        }
        return false;
    });
    return found;
}

std::optional<ScreenWindow> startModuleSession(Rig& rig, Path path, std::vector<std::string> agentOptions) {
    rig.startService(serviceOptionsFor(rig, path));
    if (!rig.startAndLogIn(kOperatorId)) {
        ADD_FAILURE() << "no log-in: " << rig.log().text();
        return std::nullopt;
    }
    // The name has to match the title awaited below.
    agentOptions.insert(agentOptions.end(), {"--answer-modules", "--name", "agent-pc"});
    if (const std::string failed = startSession(rig, path, agentOptions); !failed.empty()) {
        ADD_FAILURE() << failed;
        return std::nullopt;
    }
    // A listening session is titled "Direct" too.
    const std::string kind = path == Path::Relay ? "Relay" : "Direct";
    std::optional<ScreenWindow> session = rig.awaitWindow("^agent-pc \\(" + kind + "\\)");
    if (!session || !rig.log().awaitLine("Log : Send Message3")) {
        ADD_FAILURE() << "no session window: " << rig.log().text();
        return std::nullopt;
    }
    return session;
}

}  // namespace rurovaz::integration
