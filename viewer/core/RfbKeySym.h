#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "platform/keyboard/KeyCharacters.h"
#include "platform/keyboard/VirtualKeys.h"

namespace rurovaz::viewer {

// Receives the translated key symbols; the session sends each as a KeyEvent.
class RfbKeySymListener {
public:
    virtual ~RfbKeySymListener() = default;
    virtual void onRfbKeySymEvent(uint32_t symbol, bool down) = 0;
};

// A key message as the view receives it: the virtual-key code and the message flags
// (bits 16 to 23 scan code, bit 24 extended key, bit 31 set for a release).
struct KeyMessage {
    static constexpr uint32_t kExtendedFlag = 1u << 24;
    static constexpr uint32_t kReleaseFlag = 1u << 31;

    uint8_t virtualKey = 0;
    uint32_t flags = 0;

    static KeyMessage make(uint8_t virtualKey, platform::ScanCode scan, bool down);
    bool down() const { return (flags & kReleaseFlag) == 0; }
    bool extended() const { return (flags & kExtendedFlag) != 0; }
    uint8_t scanCode() const { return static_cast<uint8_t>(flags >> 16); }
};

// Turns the view's key messages into RFB key symbols for its listener. It keeps two key-state arrays: the
// first as the character translation expects it (generic modifier codes), the second with Ctrl and Alt of
// the extended keys under their right-hand codes, which decides which modifier symbols are held.
class RfbKeySym {
public:
    struct Services {
        platform::KeyCharacterSource& characters;
        platform::LocalKeyboard& localKeyboard;
        // Switches the view's input-method conversion off.
        std::function<void()> conversionOff;
    };

    // Switches the local Caps Lock off and lets go of the local Alt, Shift and Ctrl keys, so that no
    // local state colours the first keys sent.
    RfbKeySym(RfbKeySymListener& listener, Services services);

    void processKeyMessage(KeyMessage message);
    // Key-ups for Alt_L, Control_L, Shift_L, Alt_R, Control_R and Shift_R.
    void releaseModifiers();
    // Sends the symbol, with the Alt keys turned into Meta while the local Scroll Lock is on.
    void sendKeySym(uint32_t symbol, bool down);

    bool deadKeyWaiting() const { return deadKeyWaiting_; }

private:
    struct HeldModifiers {
        bool ctrl = false;
        bool alt = false;
        bool shift = false;
    };

    HeldModifiers heldModifiers() const;
    void sendCharacters(const std::u32string& characters, bool down, HeldModifiers held);
    void sendCharacter(char32_t character, bool down);
    void translateWithoutCtrlAlt(platform::ScanCode key, bool down);
    bool pressed(uint8_t virtualKey) const { return (modifierState_[virtualKey] & platform::kKeyPressed) != 0; }

    RfbKeySymListener& listener_;
    Services services_;
    platform::KeyStateArray keyState_{};       // generic codes, for the character translation
    platform::KeyStateArray modifierState_{};  // right-hand Ctrl and Alt apart
    bool deadKeyWaiting_ = false;
    // What a key made with a waiting dead key, kept so that its release sends the same symbols.
    std::map<uint16_t, std::u32string> composedKeys_;
};

}  // namespace rurovaz::viewer
