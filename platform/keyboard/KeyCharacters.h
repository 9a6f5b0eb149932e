#pragma once

#include <cstdint>
#include <string>

#include "platform/keyboard/VirtualKeys.h"

namespace rurovaz::platform {

// Which key, by its hardware position: the set-1 scan code and the extended-key flag.
struct ScanCode {
    uint8_t code = 0;
    bool extended = false;

    bool operator==(const ScanCode&) const = default;
};

// What a key makes under a modifier state.
struct KeyCharacters {
    enum class Kind { None, Characters, DeadKey };
    Kind kind = Kind::None;
    std::u32string characters;  // Characters: one or more; DeadKey: the accent on its own where known
};

// The characters a key makes with the current keyboard layout, as Windows' character translation answers:
// the modifiers come from the key-state array (Shift, Ctrl, Alt pressed; Caps Lock toggled), Ctrl with Alt
// stands for AltGr, Ctrl alone makes the control characters of letters and Alt alone makes none.
// A dead key pressed is kept and combines with the next key pressed; asking about a key's release changes
// nothing, and neither does an answer of None.
class KeyCharacterSource {
public:
    virtual ~KeyCharacterSource() = default;
    virtual KeyCharacters characters(ScanCode key, const KeyStateArray& state, bool down) = 0;
};

// The operator's own keyboard outside the viewer's window: its lock keys, and synthetic key events.
class LocalKeyboard {
public:
    virtual ~LocalKeyboard() = default;
    virtual bool capsLockOn() = 0;
    virtual bool scrollLockOn() = 0;
    // A synthetic press or release of the key with this virtual-key code (generic codes mean the left key).
    virtual void synthesize(uint8_t virtualKey, bool down) = 0;
};

}  // namespace rurovaz::platform
