#pragma once

#include <string>
#include <vector>

#include "tests/integration/support/Rig.h"

namespace rurovaz::integration {

// How the viewer and the agent meet.
enum class Path { Direct, Relay, Listening };

// The operator's log-in ID of the session cases, and the session ID the main server and the relay know it by.
inline constexpr const char* kOperatorId = "e2e";
inline constexpr const char* kPaddedId = "e2e@@@@@@@@";

std::string pathName(Path path);

// What service-sim needs for `path` on top of the rig's defaults: on one machine a viewer listening on every
// address at the agent port would find the relay's socket there, so the relay moves to a port of its own.
std::vector<std::string> serviceOptionsFor(const Rig& rig, Path path);

// Starts an agent (with `agentOptions` beside its connection) and gives the main server's order that leads to a
// session on `path`; for the listening path, also waits until the launcher's listening test passed and the agent
// was told to dial. Returns what failed, or an empty text.
std::string startSession(Rig& rig, Path path, const std::vector<std::string>& agentOptions);

}  // namespace rurovaz::integration
