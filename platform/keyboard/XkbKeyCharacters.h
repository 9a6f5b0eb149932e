#pragma once

#include <xkbcommon/xkbcommon-compose.h>

#include <string>

#include "platform/keyboard/KeyCharacters.h"
#include "platform/keyboard/XkbLayout.h"

namespace rurovaz::platform {

// The characters of a key on an XKB layout, answered as Windows' character translation answers (see
// KeyCharacterSource). Dead keys and the Compose key go through the locale's compose table: a sequence that
// completes makes its character, one that cannot complete makes the accent on its own and the key's character.
class XkbKeyCharacters : public KeyCharacterSource {
public:
    // `locale` picks the compose table; empty: from LC_ALL, LC_CTYPE or LANG, else en_US.UTF-8.
    explicit XkbKeyCharacters(XkbLayout& layout, const std::string& locale = "");
    ~XkbKeyCharacters() override;
    XkbKeyCharacters(const XkbKeyCharacters&) = delete;
    XkbKeyCharacters& operator=(const XkbKeyCharacters&) = delete;

    KeyCharacters characters(ScanCode key, const KeyStateArray& state, bool down) override;

private:
    KeyCharacters compose(xkb_keysym_t symbol, char32_t character);
    std::u32string accentAlone(xkb_keysym_t deadSymbol);

    XkbLayout& layout_;
    xkb_state* state_ = nullptr;  // the keymap it was made for: a new layout needs a new state
    xkb_keymap* stateKeymap_ = nullptr;
    xkb_compose_table* composeTable_ = nullptr;
    xkb_compose_state* compose_ = nullptr;
    xkb_compose_state* probe_ = nullptr;
    xkb_keysym_t sequenceStart_ = XKB_KEY_NoSymbol;
};

}  // namespace rurovaz::platform
