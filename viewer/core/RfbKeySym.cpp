/*
 * Turns key messages into key symbols in stages. The two key-state arrays are updated, keys with a
 * symbol of their own are sent at once, and the rest go through the character source. A dead key
 * sends nothing itself; what the next key makes is remembered by scan code until that key is
 * released. Symbols leave through sendKeySym() alone. Presses and releases must come in the order
 * they happened, since held modifiers are known only from earlier messages.
 */
#include "viewer/core/RfbKeySym.h"

#include <array>

#include "common/core/Log.h"
#include "viewer/core/KeySymTables.h"

namespace rurovaz::viewer {
namespace {

namespace vk = platform::vk;
using platform::KeyCharacters;
using platform::kKeyPressed;
using platform::kKeyToggled;

constexpr std::array<uint8_t, 6> kCtrlAltCodes = {vk::kControl, vk::kLControl, vk::kRControl,
                                                  vk::kMenu,    vk::kLMenu,    vk::kRMenu};

// The extended bit becomes bit 8, so two keys sharing a scan code stay apart: 0x1D stays 0x1D, the
// extended one becomes 0x11D.
uint16_t keyIdentity(platform::ScanCode key) { return static_cast<uint16_t>(key.code | (key.extended ? 0x100 : 0)); }

void logUntranslatable(char32_t character) {
    Log::write("Can't translate the %#4.4x unicode character to an rfb symbol to send it",
               static_cast<unsigned>(character));
}

}  // namespace

KeyMessage KeyMessage::make(uint8_t virtualKey, platform::ScanCode scan, bool down) {
    // Follows the Windows key message layout: repeat count 1 in the low bits, and bit 30 for a key
    // that was down before. Releasing extended scan code 0x1D gives 0xC11D0001.
    uint32_t flags = 1u | (static_cast<uint32_t>(scan.code) << 16);
    if (scan.extended) {
        flags |= kExtendedFlag;
    }
    if (!down) {
        flags |= kReleaseFlag | (1u << 30);
    }
    return KeyMessage{virtualKey, flags};
}

RfbKeySym::RfbKeySym(RfbKeySymListener& listener, Services services)
    : listener_(listener), services_(std::move(services)) {
    platform::LocalKeyboard& local = services_.localKeyboard;
    if (local.capsLockOn()) {
        // Caps Lock toggles on a full keystroke, so a press and a release are both needed.
        local.synthesize(vk::kCapital, true);
        local.synthesize(vk::kCapital, false);
    }
    for (uint8_t key : {vk::kMenu, vk::kLMenu, vk::kRMenu, vk::kShift, vk::kLShift, vk::kRShift, vk::kControl,
                        vk::kLControl, vk::kRControl}) {
        local.synthesize(key, false);
    }
}

RfbKeySym::HeldModifiers RfbKeySym::heldModifiers() const {
    return HeldModifiers{pressed(vk::kControl) || pressed(vk::kRControl), pressed(vk::kMenu) || pressed(vk::kRMenu),
                         pressed(vk::kShift) || pressed(vk::kRShift)};
}

void RfbKeySym::processKeyMessage(KeyMessage message) {
    const bool down = message.down();
    // Taken before the arrays change, so it tells what was held before this key; a modifier's own
    // message does not count itself.
    const HeldModifiers held = heldModifiers();

    keyState_[message.virtualKey] = down ? kKeyPressed : 0;
    // The toggle bit is read from the local keyboard for each message, because counting presses
    // here would miss a Caps Lock change made elsewhere.
    keyState_[vk::kCapital] = static_cast<uint8_t>((keyState_[vk::kCapital] & kKeyPressed) |
                                                   (services_.localKeyboard.capsLockOn() ? kKeyToggled : 0));

    uint8_t code = message.virtualKey;
    if (message.extended()) {
        if (code == vk::kControl) {
            code = vk::kRControl;
        } else if (code == vk::kMenu) {
            code = vk::kRMenu;
        } else if (code == vk::kProcessKey) {
            if (services_.conversionOff) {
                services_.conversionOff();
            }
            code = vk::kHangul;
        }
    }
    modifierState_[code] = down ? kKeyPressed : 0;

    // Keys found here never reach the character source, so they leave a waiting dead key waiting.
    if (const auto symbol = keySymOfVirtualKey(code)) {
        sendKeySym(*symbol, down);
        return;
    }

    const platform::ScanCode key{message.scanCode(), message.extended()};
    if (!down) {
        const auto composed = composedKeys_.find(keyIdentity(key));
        if (composed != composedKeys_.end()) {
            // Copied out before the erase, which destroys the stored string. The release is not
            // translated again, since without the dead key it could give another character.
            const std::u32string characters = composed->second;
            composedKeys_.erase(composed);
            sendCharacters(characters, false, held);
            return;
        }
    }

    const KeyCharacters made = services_.characters.characters(key, keyState_, down);
    switch (made.kind) {
        case KeyCharacters::Kind::None:
            translateWithoutCtrlAlt(key, down);
            return;
        case KeyCharacters::Kind::DeadKey:
            if (down) {
                Log::write("Dead key pressed, wait for a char event");
                deadKeyWaiting_ = true;
            }
            return;
        case KeyCharacters::Kind::Characters:
            break;
    }
    if (deadKeyWaiting_ && down) {
        // The dead key's wait ends with this key; its release must send what its press sent.
        deadKeyWaiting_ = false;
        composedKeys_[keyIdentity(key)] = made.characters;
        sendCharacters(made.characters, down, held);
        return;
    }
    // Without a waiting dead key only the first character goes out; the whole string is sent for a
    // composed key alone.
    sendCharacters(made.characters.substr(0, 1), down, held);
}

// Second try for a key that gives no character with the modifiers held. Ctrl and Alt are cleared
// in a copy, so keyState_ keeps them, and no modifier key-ups are sent: the agent still sees the
// character together with Ctrl or Alt. Anything but exactly one character is dropped.
void RfbKeySym::translateWithoutCtrlAlt(platform::ScanCode key, bool down) {
    platform::KeyStateArray plain = keyState_;
    for (uint8_t code : kCtrlAltCodes) {
        plain[code] = 0;
    }
    const KeyCharacters made = services_.characters.characters(key, plain, down);
    if (made.kind != KeyCharacters::Kind::Characters || made.characters.size() != 1) {
        return;
    }
    sendCharacter(made.characters[0], down);
}

void RfbKeySym::sendCharacters(const std::u32string& characters, bool down, HeldModifiers held) {
    // AltGr: the agent must see the character without Ctrl and Alt, or it takes it for a shortcut.
    struct Modifier {
        uint8_t code;
        uint32_t symbol;
    };
    constexpr std::array<Modifier, 4> kAltGrParts = {
        Modifier{vk::kControl, keysym::kControlL}, Modifier{vk::kRControl, keysym::kControlR},
        Modifier{vk::kMenu, keysym::kAltL}, Modifier{vk::kRMenu, keysym::kAltR}};
    const bool altGr = held.ctrl && held.alt;
    if (altGr) {
        // Lifts just the parts that are down. AltGr as left Ctrl with right Alt sends Control_L
        // up, Alt_R up, the character, then both down again in the same order.
        for (const Modifier& m : kAltGrParts) {
            if (pressed(m.code)) {
                sendKeySym(m.symbol, false);
            }
        }
    }
    for (char32_t character : characters) {
        if (held.ctrl && !held.alt && character < 32) {
            // Ctrl turned a letter into a control character; the agent wants the letter.
            if (character == 0 || character > 26) {
                // Codes 1 to 26 are letters: Ctrl+C arrives as 3 and becomes 99, 'c', or 67, 'C',
                // with Shift. The others map by 64 alone: 0 becomes '@' and 27 becomes '['.
                character += 64;
            } else {
                character += held.shift ? 64 : 96;
            }
        }
        sendCharacter(character, down);
    }
    if (altGr) {
        for (const Modifier& m : kAltGrParts) {
            if (pressed(m.code)) {
                sendKeySym(m.symbol, true);
            }
        }
    }
}

void RfbKeySym::sendCharacter(char32_t character, bool down) {
    const auto symbol = keySymOfCharacter(character);
    if (!symbol) {
        logUntranslatable(character);
        return;
    }
    sendKeySym(*symbol, down);
}

void RfbKeySym::sendKeySym(uint32_t symbol, bool down) {
    if (services_.localKeyboard.scrollLockOn()) {
        if (symbol == keysym::kAltL) {
            symbol = keysym::kMetaL;
        } else if (symbol == keysym::kAltR) {
            symbol = keysym::kMetaR;
        }
    }
    listener_.onRfbKeySymEvent(symbol, down);
}

void RfbKeySym::releaseModifiers() {
    // Sent without checking what is held. With the local Scroll Lock on, the two Alt releases go
    // out as Meta.
    for (uint32_t symbol :
         {keysym::kAltL, keysym::kControlL, keysym::kShiftL, keysym::kAltR, keysym::kControlR, keysym::kShiftR}) {
        sendKeySym(symbol, false);
    }
    // The agent now has every modifier up; a key pressed later must not be read as Ctrl, Alt or AltGr held.
    for (uint8_t code : {vk::kShift, vk::kLShift, vk::kRShift, vk::kControl, vk::kLControl, vk::kRControl, vk::kMenu,
                         vk::kLMenu, vk::kRMenu}) {
        keyState_[code] = 0;
        modifierState_[code] = 0;
    }
}

}  // namespace rurovaz::viewer
