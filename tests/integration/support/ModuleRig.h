#pragma once

#include <memory>
#include <optional>
#include <string>

#include "tests/integration/support/Rig.h"
#include "tests/integration/support/SessionPaths.h"

namespace rurovaz::integration {

// A relay-sim for the modules' connections (file or sound port) on the servers' address; ready when returned.
std::unique_ptr<Tool> startModuleRelay(Rig& rig, uint16_t port, const std::string& name);

// The operator's Ctrl+Alt+LETTER to the session window, each key pressed and let go in order.
void pressHotKey(Rig& rig, const ScreenWindow& session, char letter);

// The visible window of `program` that is `width` pixels wide, once it shows (bounded wait): the viewer's
// toolbar is 677, the file module's window 920.
std::optional<ScreenWindow> awaitWindowOf(Rig& rig, const std::string& program, int width);

// Logs in as kOperatorId, starts a session on `path` with an agent that answers the module requests and, with
// `agentOptions` added, waits for the session window. Returns it, or nothing (with the failure recorded).
std::optional<ScreenWindow> startModuleSession(Rig& rig, Path path, std::vector<std::string> agentOptions = {});

}  // namespace rurovaz::integration
