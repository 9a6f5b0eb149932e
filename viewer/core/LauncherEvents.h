#pragma once

#include <cstdint>

namespace rurovaz::viewer {

// Event codes the viewer sends to the launcher's window.
namespace launcher_event {
constexpr uint32_t kHandshakeDone = 1030;
constexpr uint32_t kSessionEnd = 1031;
constexpr uint32_t kRelaySent = 1038;
constexpr uint32_t kSecondMonitorWindow = 1056;
constexpr uint32_t kSubMonitorRelaySent = 1057;
constexpr uint32_t kSubMonitorEnd = 1058;
constexpr uint32_t kAgentText42 = 2029;
constexpr uint32_t kAgentText43 = 2030;
constexpr uint32_t kControllerChanged = 2033;
}  // namespace launcher_event

class LauncherEvents {
public:
    virtual ~LauncherEvents() = default;
    // Sends the code and waits until the launcher's window has handled it.
    virtual void notify(uint32_t code) = 0;
};

}  // namespace rurovaz::viewer
