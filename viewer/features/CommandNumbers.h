/*
 * Plain constants with no behaviour of their own: a sender passes one on, and
 * CommandDispatcher::run() turns it into an action or returns false for a number it does not know.
 * They form two groups, a block from 40006 to 40074 and a few low numbers from 1031 to 5122. Both
 * groups have gaps, so a number inside a range is not proof that a command exists. The dispatcher
 * takes all of them as uint32_t, so each value must differ from the others and from the
 * key-sequence numbers.
 */
#pragma once

#include <cstdint>

#include "viewer/core/KeyCommands.h"

// The numbers of the session's commands beside the key-sequence ones of KeyCommands.h: menu 102, the hot keys,
// the toolbar and the viewer's own notices all reach the dispatcher by these.
namespace rurovaz::viewer::command {

inline constexpr uint32_t kRefresh = 40006;
inline constexpr uint32_t kRecording = 40007;
// One number for both directions: it opens the drawing tool while that is closed and closes it
// while it is open.
inline constexpr uint32_t kDrawing = 40010;
inline constexpr uint32_t kHighQuality = 40015;
inline constexpr uint32_t kLowQuality = 40016;
inline constexpr uint32_t kActualSize = 40017;
inline constexpr uint32_t kThreeQuarters = 40018;
inline constexpr uint32_t kHalfSize = 40019;
inline constexpr uint32_t kFitToWindow = 40020;
inline constexpr uint32_t kTransferAutomatic = 40021;
inline constexpr uint32_t kTransferRefreshFirst = 40023;
inline constexpr uint32_t kCaptureDriver = 40024;
inline constexpr uint32_t kSavePicture = 40025;
inline constexpr uint32_t kFullScreen = 40029;
inline constexpr uint32_t kAlwaysOnTop = 40030;
inline constexpr uint32_t kAutoScroll = 40031;
inline constexpr uint32_t kRestartRemote = 40032;
inline constexpr uint32_t kViewOnly = 40033;
// Starts the file module, also after DropHandOver has written its list; kUpload and kDownload
// belong to the transfer inside the session instead.
inline constexpr uint32_t kFileTransfer = 40034;
inline constexpr uint32_t kRemoteSound = 40035;
inline constexpr uint32_t kBlankRemoteScreen = 40036;
inline constexpr uint32_t kChat = 40037;
inline constexpr uint32_t kVoiceChat = 40038;
inline constexpr uint32_t kProcessList = 40039;
inline constexpr uint32_t kCursorOwnColours = 40041;
inline constexpr uint32_t kCursorRemote = 40042;
inline constexpr uint32_t kAllMonitors = 40048;
inline constexpr uint32_t kMainMonitor = 40049;
inline constexpr uint32_t kSecondMonitor = 40050;
inline constexpr uint32_t kHandOverControl = 40051;
inline constexpr uint32_t kToolbarControl = 40052;
inline constexpr uint32_t kWheelScroll = 40053;
inline constexpr uint32_t kSecondMonitorElsewhere = 40054;
inline constexpr uint32_t kPowerOffRemote = 40055;
inline constexpr uint32_t kLogOffRemote = 40057;
inline constexpr uint32_t kShowTypedKeys = 40058;
inline constexpr uint32_t kClipboardFiles = 40061;
inline constexpr uint32_t kTransferNetworkFirst = 40062;
inline constexpr uint32_t kUseHotKeys = 40065;
inline constexpr uint32_t kReleaseModifiers = 40067;
inline constexpr uint32_t kUpload = 40069;
inline constexpr uint32_t kDownload = 40070;
inline constexpr uint32_t kCursorYellow = 40071;
inline constexpr uint32_t kSaveScreenSize = 40072;
inline constexpr uint32_t kSendAltTab = 40074;

inline constexpr uint32_t kSessionEnded = 1031;
inline constexpr uint32_t kSecondMonitorViewerEnded = 1058;
inline constexpr uint32_t kRestoreFrame = 5030;
inline constexpr uint32_t kSupportStarted = 5120;
// Both steps reach FeatureCommands::fileTransferStep(), which gets the number itself and tells
// them apart by it.
inline constexpr uint32_t kFileTransferStep1 = 5121;
inline constexpr uint32_t kFileTransferStep2 = 5122;

}  // namespace rurovaz::viewer::command
