#pragma once

#include <chrono>
#include <string>

#include "viewer/core/RfbSession.h"

namespace rurovaz::viewer {

// The frame window's caption: desktop name, locked state, connection kind,
// agent addresses, selected monitor and the time since the session started.
std::string sessionTitle(const SessionState& state, ConnectionMode mode, std::chrono::seconds elapsed,
                         bool recording = false);

}  // namespace rurovaz::viewer
