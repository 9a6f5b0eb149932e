/*
 * Turns command numbers into key presses and releases for the agent, or into extension messages
 * where a Windows 8 agent takes those. run() plays a complete sequence, while forwardAltTab()
 * spreads one over several calls and leaves Alt down on the remote side in between, so a started
 * switch has to be ended. Their result says whether the number was theirs, not whether something
 * was sent: in view-only mode they still answer true.
 */
#include "viewer/core/KeyCommands.h"

#include <array>
#include <utility>

#include "common/core/Log.h"

namespace rurovaz::viewer {
namespace {

// Windows 8 agents take these as extension messages instead of keys.
constexpr uint8_t kWindows8Desktop = 98;
constexpr uint8_t kWindows8AltTabStart = 99;
constexpr uint8_t kWindows8AltTabReleased = 100;
constexpr uint8_t kWindows8AltTabEnd = 101;

}  // namespace

// Sends the releases without asking which keys are down.
void KeyCommands::releaseModifiers() {
    for (uint32_t symbol :
         {keysym::kAltL, keysym::kControlL, keysym::kShiftL, keysym::kAltR, keysym::kControlR, keysym::kShiftR}) {
        lift(symbol);
    }
}

void KeyCommands::tap(uint32_t symbol) {
    press(symbol);
    lift(symbol);
}

// The Windows key encloses the tap, so the agent sees the letter while the key is down. A plain
// letter's character code serves as its key symbol.
void KeyCommands::windowsPlus(uint32_t symbol) {
    press(keysym::kSuperL);
    tap(symbol);
    lift(keysym::kSuperL);
}

// A held Windows or Shift key would change the combination, so it is lifted first and pressed
// again afterwards to match the user's hand. With left Windows held, the agent gets Super up, the
// three keys down and up, then Super down.
void KeyCommands::ctrlAltDel(const HeldModifiers& held) {
    const std::array<std::pair<bool, uint32_t>, 4> lifted{{{held.rightWindows, keysym::kSuperR},
                                                           {held.leftWindows, keysym::kSuperL},
                                                           {held.shift, keysym::kShiftL},
                                                           {held.rightShift, keysym::kShiftR}}};
    for (const auto& [isHeld, symbol] : lifted) {
        if (isHeld) {
            lift(symbol);
        }
    }
    press(keysym::kControlL);
    press(keysym::kAltL);
    press(keysym::kDelete);
    lift(keysym::kDelete);
    lift(keysym::kAltL);
    lift(keysym::kControlL);
    for (const auto& [isHeld, symbol] : lifted) {
        if (isHeld) {
            press(symbol);
        }
    }
}

// Has to list each number that run() handles, because run() turns away whatever is missing here
// before it reaches its switch.
bool KeyCommands::isKeySequence(uint32_t id) {
    switch (id) {
        case command::kWindowsKey:
        case command::kStartScreen:
        case command::kTaskManager:
        case command::kRunDialog:
        case command::kCtrlAltDel:
        case command::kExplorer:
        case command::kLockScreen:
        case command::kShowDesktop:
        case command::kCharmBar:
        case command::kDesktop:
        case command::kSearch:
        case command::kSettings:
            return true;
        default:
            return false;
    }
}

bool KeyCommands::run(uint32_t id, const Context& context) {
    if (!isKeySequence(id)) {
        return false;
    }
    if (context.viewOnly) {
        return true;
    }
    // A modifier still down would join the sequence: with Control held, Windows+R would arrive as
    // Control+Windows+R.
    releaseModifiers();
    switch (id) {
        case command::kWindowsKey:
        case command::kStartScreen:
            tap(keysym::kSuperL);
            break;
        case command::kTaskManager:
            press(keysym::kControlL);
            press(keysym::kShiftL);
            press(keysym::kEscape);
            lift(keysym::kEscape);
            lift(keysym::kShiftL);
            lift(keysym::kControlL);
            break;
        case command::kRunDialog:
            windowsPlus('R');
            break;
        case command::kCtrlAltDel:
            ctrlAltDel(context.held);
            break;
        case command::kExplorer:
            windowsPlus('E');
            break;
        case command::kLockScreen:
            windowsPlus('l');
            break;
        case command::kDesktop:
            // Only this command depends on the agent's system; kShowDesktop sends Windows+D to all
            // of them.
            if (context.windows8) {
                input_.sendExtension(kWindows8Desktop);
                break;
            }
            windowsPlus('d');
            break;
        case command::kShowDesktop:
            windowsPlus('d');
            break;
        case command::kCharmBar:
            windowsPlus('c');
            break;
        case command::kSearch:
            windowsPlus('q');
            break;
        case command::kSettings:
            windowsPlus('i');
            break;
        default:
            break;
    }
    return true;
}

bool KeyCommands::forwardAltTab(uint32_t id, const Context& context) {
    // The range test relies on start and end being the lowest and highest of the Alt+Tab numbers.
    if (id < command::kAltTabStart || id > command::kAltTabEnd) {
        return false;
    }
    if (id == command::kAltTabAgain) {
        Log::write("alt tab key Down");
    } else if (id == command::kAltTabReleased) {
        Log::write("alt tab key UP");
    } else if (id == command::kAltTabEnd) {
        Log::write("alt tab key End");
    }
    if (context.viewOnly) {
        return true;
    }
    if (context.windows8) {
        switch (id) {
            case command::kAltTabStart:
                input_.sendExtension(kWindows8AltTabStart);
                break;
            case command::kAltTabReleased:
                input_.sendExtension(kWindows8AltTabReleased);
                break;
            case command::kAltTabEnd:
                input_.sendExtension(kWindows8AltTabEnd);
                break;
            // kAltTabAgain ends up here: it is accepted, but no message goes out for it.
            default:
                break;
        }
        return true;
    }
    switch (id) {
        case command::kAltTabStart:
            // Alt is not lifted here, which keeps the remote task switcher open until endAltTab().
            press(keysym::kAltL);
            press(keysym::kTab);
            break;
        case command::kAltTabAgain:
            // Tab alone is enough, since Alt is still down from the start step.
            press(keysym::kTab);
            break;
        case command::kAltTabReleased:
            lift(keysym::kTab);
            break;
        // Takes kAltTabEnd, along with any other number inside the range.
        default:
            endAltTab();
            break;
    }
    return true;
}

// Lifts Tab as well, so the switch ends properly even if no kAltTabReleased came before. Alt goes
// last, as letting go of it is what picks the window.
void KeyCommands::endAltTab() {
    lift(keysym::kTab);
    lift(keysym::kAltL);
}

void KeyCommands::sideButton(int which, const Context& context) {
    if (context.viewOnly || (which != 1 && which != 2)) {
        return;
    }
    // Alt+Left and Alt+Right are the usual shortcuts for back and forward; button 1 goes back and
    // button 2 forward.
    const uint32_t arrow = which == 1 ? keysym::kLeft : keysym::kRight;
    press(keysym::kAltL);
    tap(arrow);
    lift(keysym::kAltL);
}

}  // namespace rurovaz::viewer
