#pragma once

#include <cstdint>

// The event codes that reach the launcher's main window (class "Lanmara") as
// WM_COMMAND identifiers: posted by the launcher's own threads, sent by the
// viewer, posted through the launcher pipe ("MyMsg"); and the end-of-session
// codes the launcher sends back to the viewer's window.
namespace rurovaz::launcher_event {

inline constexpr uint32_t kViewerStartFailed = 1029;
inline constexpr uint32_t kSessionStarted = 1030;  // the viewer's RFB hand-shake has finished
inline constexpr uint32_t kSessionEnded = 1031;
inline constexpr uint32_t kMainServerUnreachable = 1032;
inline constexpr uint32_t kGatewayFailed = 1033;
inline constexpr uint32_t kRelayReached = 1038;  // the viewer sent its relay hand-shake
inline constexpr uint32_t kLoginAccepted = 1039;
inline constexpr uint32_t kConnectionLost = 1040;
inline constexpr uint32_t kConnectingClosed = 1041;
inline constexpr uint32_t kLoginFinished = 1046;
inline constexpr uint32_t kPasswordRefused = 1050;
inline constexpr uint32_t kAlreadyInUse = 1051;
inline constexpr uint32_t kRefused = 1052;
inline constexpr uint32_t kSecondMonitor = 1056;              // the viewer asks for a second-monitor viewer
inline constexpr uint32_t kSecondMonitorRelayReached = 1057;  // 1038 from a second-monitor viewer
inline constexpr uint32_t kSecondMonitorEnded = 1058;         // 1031 from a second-monitor viewer
inline constexpr uint32_t kReplacedByAnotherOperator = 1059;
inline constexpr uint32_t kPasswordTooShort = 1064;
inline constexpr uint32_t kShowProcessList = 1065;
inline constexpr uint32_t kRefreshProcessList = 1066;
inline constexpr uint32_t kKillProcess = 1067;
inline constexpr uint32_t kAgentMessage42 = 2029;     // the agent's extension message 42 reached the viewer
inline constexpr uint32_t kAgentMessage43 = 2030;     // the agent's extension message 43 reached the viewer
inline constexpr uint32_t kControllerChanged = 2033;  // the agent named another controlling operator

}  // namespace rurovaz::launcher_event

// Copy-data tags the launcher sends to a viewer's window; each carries a session
// ID of at most 63 bytes, and the viewer acts only on its own.
namespace rurovaz::launcher_copy_data {

inline constexpr uint32_t kSecondMonitorEnded = 1058;  // this session's second-monitor viewer has ended
inline constexpr uint32_t kBringToFront = 1059;
inline constexpr uint32_t kSameIdStarted = 1060;  // another viewer started with this session's ID

}  // namespace rurovaz::launcher_copy_data
