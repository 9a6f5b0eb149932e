#pragma once

#include <cstdint>

// The event codes the launcher's engine posts to its main window (as
// WM_COMMAND identifiers), and the numbers of the viewer's start modes.
namespace rurovaz::launcher {

namespace event {
inline constexpr int64_t kViewerStartFailed = 1029;
inline constexpr int64_t kSessionEnded = 1031;
inline constexpr int64_t kMainServerUnreachable = 1032;
inline constexpr int64_t kGatewayFailed = 1033;
inline constexpr int64_t kRelayReached = 1038;
inline constexpr int64_t kLoginAccepted = 1039;
inline constexpr int64_t kConnectionLost = 1040;
inline constexpr int64_t kConnectingClosed = 1041;
inline constexpr int64_t kLoginFinished = 1046;
inline constexpr int64_t kPasswordRefused = 1050;
inline constexpr int64_t kAlreadyInUse = 1051;
inline constexpr int64_t kRefused = 1052;
inline constexpr int64_t kSecondMonitor = 1056;
inline constexpr int64_t kSecondMonitorRelayReached = 1057;
inline constexpr int64_t kReplacedByAnotherOperator = 1059;
inline constexpr int64_t kShowProcessList = 1065;
inline constexpr int64_t kRefreshProcessList = 1066;
inline constexpr int64_t kKillProcess = 1067;
}  // namespace event

enum class ViewerMode : int {
    Direct = 1047,
    Listening = 1048,
    Relay = 1049,
};

}  // namespace rurovaz::launcher
