#pragma once

#include <cstdint>

#include "viewer/core/RemoteInput.h"

namespace rurovaz::viewer {

// Menu commands that send key sequences, and the Alt+Tab forwarding commands.
namespace command {
inline constexpr uint32_t kWindowsKey = 40001;
inline constexpr uint32_t kTaskManager = 40002;
inline constexpr uint32_t kRunDialog = 40003;
inline constexpr uint32_t kCtrlAltDel = 40004;
inline constexpr uint32_t kExplorer = 40005;
inline constexpr uint32_t kLockScreen = 40059;  // the menu asks first
inline constexpr uint32_t kShowDesktop = 40060;
inline constexpr uint32_t kCharmBar = 40076;
inline constexpr uint32_t kDesktop = 40077;
inline constexpr uint32_t kSearch = 40078;
inline constexpr uint32_t kSettings = 40080;
inline constexpr uint32_t kStartScreen = 40081;

inline constexpr uint32_t kAltTabStart = 2036;
inline constexpr uint32_t kAltTabAgain = 2037;
inline constexpr uint32_t kAltTabReleased = 2038;
inline constexpr uint32_t kAltTabEnd = 2039;
}  // namespace command

// The operator's modifier keys held on this keyboard (Ctrl+Alt+Del lifts them around its sequence).
struct HeldModifiers {
    bool rightWindows = false;
    bool leftWindows = false;
    bool shift = false;
    bool rightShift = false;
};

// Sends the fixed key sequences of the menu commands and of Alt+Tab
// forwarding. In view-only state none of them sends anything.
class KeyCommands {
public:
    explicit KeyCommands(RemoteInput& input) : input_(input) {}

    struct Context {
        bool viewOnly = false;
        bool windows8 = false;  // the agent runs Windows 8: some commands are extension messages
        HeldModifiers held;
    };

    // Whether `id` is a key-sequence menu command.
    static bool isKeySequence(uint32_t id);
    // Runs a key-sequence menu command; false when `id` is not one.
    bool run(uint32_t id, const Context& context);
    // Alt+Tab forwarding (2036 to 2039); false when `id` is not one.
    bool forwardAltTab(uint32_t id, const Context& context);
    // Forwarding switched off: lets go of Tab and Alt.
    void endAltTab();
    // The first (1) or second (2) extra mouse button: Alt+Left or Alt+Right.
    void sideButton(int which, const Context& context);
    // Key-ups for Alt_L, Control_L, Shift_L, Alt_R, Control_R, Shift_R.
    void releaseModifiers();

private:
    void press(uint32_t symbol) { input_.sendKeySymbol(symbol, true); }
    void lift(uint32_t symbol) { input_.sendKeySymbol(symbol, false); }
    void tap(uint32_t symbol);
    void windowsPlus(uint32_t symbol);
    void ctrlAltDel(const HeldModifiers& held);

    RemoteInput& input_;
};

}  // namespace rurovaz::viewer
