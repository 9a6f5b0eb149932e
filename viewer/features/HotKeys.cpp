/*
 * Builds a fixed table of key combinations at construction and turns a pressed key into a command
 * number, which the caller then runs. A lookup first folds Pause into Cancel under Ctrl, then
 * walks the table from the top for an entry whose key and modifiers both match. One letter can
 * therefore serve two commands, as C does for voice chat with Ctrl+Alt and for the charm bar with
 * Alt+Shift.
 */
#include "viewer/features/HotKeys.h"

#include "common/core/Log.h"
#include "platform/keyboard/VirtualKeys.h"
#include "viewer/features/CommandNumbers.h"

namespace rurovaz::viewer {
namespace {

namespace vk = platform::vk;

// The flags stand in the order ctrl, alt, shift.
constexpr HotKeyModifiers kCtrlAlt{true, true, false};
constexpr HotKeyModifiers kCtrlAltShift{true, true, true};
constexpr HotKeyModifiers kAltShift{false, true, true};
constexpr HotKeyModifiers kNone{};

// Windows numbers the letter keys in a row, so the distance from 'A' is enough: 'C' gives kA + 2.
// Pass capitals only.
constexpr uint8_t letter(char c) { return static_cast<uint8_t>(vk::kA + (c - 'A')); }
constexpr uint8_t digit(char c) { return static_cast<uint8_t>(vk::k0 + (c - '0')); }

}  // namespace

HotKeys::HotKeys() {
    using namespace command;
    // The first match wins, so a second entry with the same key and modifiers would never be
    // reached.
    entries_ = {
        {vk::kHome, kCtrlAlt, kToolbarControl},
        {letter('R'), kCtrlAlt, kRefresh},
        // Ctrl+Break: Windows reports the Pause key as Cancel while Ctrl is held.
        {vk::kCancel, kCtrlAlt, kFullScreen},
        {letter('S'), kCtrlAlt, kAutoScroll},
        {vk::kLWin, kNone, kWindowsKey},
        {letter('F'), kCtrlAlt, kFileTransfer},
        {vk::kDelete, kCtrlAltShift, kCtrlAltDel},
        {letter('E'), kCtrlAlt, kExplorer},
        {vk::kEnd, kCtrlAlt, kRestartRemote},
        {letter('M'), kCtrlAlt, kAlwaysOnTop},
        {letter('K'), kCtrlAlt, kHighQuality},
        {letter('L'), kCtrlAlt, kLowQuality},
        {letter('G'), kCtrlAlt, kCaptureDriver},
        {letter('B'), kCtrlAlt, kSavePicture},
        {digit('3'), kCtrlAlt, kSecondMonitor},
        {letter('Y'), kCtrlAlt, kRecording},
        {vk::kEscape, kCtrlAlt, kTaskManager},
        {letter('I'), kCtrlAlt, kRunDialog},
        {letter('J'), kCtrlAlt, kBlankRemoteScreen},
        {letter('D'), kCtrlAlt, kDrawing},
        {letter('T'), kCtrlAlt, kChat},
        {letter('H'), kCtrlAlt, kRemoteSound},
        {letter('C'), kCtrlAlt, kVoiceChat},
        {letter('W'), kCtrlAlt, kProcessList},
        {digit('1'), kCtrlAlt, kAllMonitors},
        {digit('2'), kCtrlAlt, kMainMonitor},
        {letter('A'), kCtrlAlt, kWheelScroll},
        {letter('P'), kCtrlAlt, kPowerOffRemote},
        {letter('U'), kCtrlAlt, kLogOffRemote},
        {letter('Q'), kCtrlAlt, kLockScreen},
        {letter('X'), kCtrlAlt, kShowDesktop},
        {letter('V'), kCtrlAlt, kClipboardFiles},
        {letter('N'), kCtrlAlt, kShowTypedKeys},
        {letter('C'), kAltShift, kCharmBar},
        {letter('D'), kAltShift, kDesktop},
        {letter('Q'), kAltShift, kSearch},
        {letter('I'), kAltShift, kSettings},
    };
    Log::write("Hot Menu Count = %d", static_cast<int>(entries_.size()));
}

std::optional<uint32_t> HotKeys::find(uint8_t virtualKey, HotKeyModifiers held) const {
    // The Pause key comes as itself from keyboards that do not turn it into Cancel under Ctrl.
    const uint8_t key = virtualKey == vk::kPause && held.ctrl ? vk::kCancel : virtualKey;
    for (const Entry& entry : entries_) {
        // Modifiers must match exactly: Ctrl+Alt+Shift+R finds nothing, although Ctrl+Alt+R
        // refreshes, and the Windows key counts only with no modifier held.
        if (entry.virtualKey == key && entry.modifiers == held) {
            return entry.command;
        }
    }
    return std::nullopt;
}

}  // namespace rurovaz::viewer
