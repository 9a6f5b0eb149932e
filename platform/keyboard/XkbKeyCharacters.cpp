/*
 * Works out what a key types from the layout and a Windows key-state array. characters() puts the
 * modifiers into an xkb state, reads the key's symbol and character, and answers Ctrl combinations
 * and releases itself. Other presses go on to compose(), which keeps the pending dead-key sequence
 * in compose_ and sequenceStart_. accentAlone() looks up accents in the separate probe_ state, so
 * that the pending sequence is not disturbed.
 */
#include "platform/keyboard/XkbKeyCharacters.h"

#include <cstdlib>

#include "common/core/Log.h"
#include "platform/keyboard/ScanCodes.h"

namespace rurovaz::platform {
namespace {

// Callers pass the generic, left and right codes together, so an array that sets only one of them
// is enough.
bool pressed(const KeyStateArray& state, std::initializer_list<uint8_t> codes) {
    for (uint8_t code : codes) {
        if ((state[code] & kKeyPressed) != 0) {
            return true;
        }
    }
    return false;
}

std::string composeLocale(const std::string& wanted) {
    if (!wanted.empty()) {
        return wanted;
    }
    // The first variable that is set decides, even if it names a plain locale: LC_ALL=C with
    // LANG=ko_KR.UTF-8 gives en_US.UTF-8, not the Korean locale.
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') {
            const std::string locale(value);
            return locale == "C" || locale == "POSIX" || locale == "C.UTF-8" ? "en_US.UTF-8" : locale;
        }
    }
    return "en_US.UTF-8";
}

// The control character that Ctrl makes of a key, as Windows' layouts make them: only from the letters and
// @ [ \ ] ^ _; other keys make nothing with Ctrl.
char32_t controlCharacter(char32_t character) {
    if ((character >= 0x40 && character <= 0x5F) || (character >= 0x61 && character <= 0x7A)) {
        // Keeping the low five bits maps both cases alike: 'A' (0x41) and 'a' (0x61) give 1, and
        // '[' (0x5B) gives 0x1B.
        return character & 0x1F;
    }
    return 0;
}

// Multi_key counts as dead because it too starts a sequence and makes no character itself.
bool isDeadSymbol(xkb_keysym_t symbol) {
    return (symbol >= XKB_KEY_dead_grave && symbol <= XKB_KEY_dead_greek) || symbol == XKB_KEY_Multi_key;
}

}  // namespace

XkbKeyCharacters::XkbKeyCharacters(XkbLayout& layout, const std::string& locale) : layout_(layout) {
    const std::string name = composeLocale(locale);
    composeTable_ = xkb_compose_table_new_from_locale(layout.context(), name.c_str(), XKB_COMPOSE_COMPILE_NO_FLAGS);
    // Lack of a table is no error: compose() checks compose_ for null and then works without
    // sequences.
    if (composeTable_ == nullptr) {
        Log::write("no compose table for locale %s: dead keys make their accent alone", name.c_str());
        return;
    }
    compose_ = xkb_compose_state_new(composeTable_, XKB_COMPOSE_STATE_NO_FLAGS);
    probe_ = xkb_compose_state_new(composeTable_, XKB_COMPOSE_STATE_NO_FLAGS);
}

XkbKeyCharacters::~XkbKeyCharacters() {
    // The unref functions accept null, so this also holds when no table was found or no key was
    // ever asked about.
    xkb_compose_state_unref(probe_);
    xkb_compose_state_unref(compose_);
    xkb_compose_table_unref(composeTable_);
    xkb_state_unref(state_);
}

KeyCharacters XkbKeyCharacters::characters(ScanCode key, const KeyStateArray& state, bool down) {
    // The refresh comes first because it may replace the keymap that the masks, the group and the
    // state below depend on.
    layout_.refresh();
    const auto keycode = xKeycodeOfScanCode(key);
    if (!keycode) {
        return {};
    }
    const bool ctrl = pressed(state, {vk::kControl, vk::kLControl, vk::kRControl});
    const bool alt = pressed(state, {vk::kMenu, vk::kLMenu, vk::kRMenu});
    const bool shift = pressed(state, {vk::kShift, vk::kLShift, vk::kRShift});
    const bool capsLock = (state[vk::kCapital] & kKeyToggled) != 0;
    if (alt && !ctrl) {
        return {};
    }
    const bool altGr = ctrl && alt;
    // A layout without an AltGr modifier has no characters for Ctrl with Alt.
    if (altGr && layout_.altGrMask() == 0) {
        return {};
    }

    // An xkb state belongs to one keymap, so it is rebuilt when the layout has a new one and
    // reused otherwise.
    if (stateKeymap_ != layout_.keymap()) {
        xkb_state_unref(state_);
        state_ = xkb_state_new(layout_.keymap());
        stateKeymap_ = layout_.keymap();
    }
    const xkb_mod_mask_t mods = (shift ? layout_.shiftMask() : 0) | (altGr ? layout_.altGrMask() : 0);
    // Shift and AltGr go in as held, Caps Lock as locked. Ctrl is left out, so the key gives its
    // ordinary character and controlCharacter() does the conversion.
    xkb_state_update_mask(state_, mods, 0, capsLock ? layout_.lockMask() : 0, 0, 0, layout_.group());
    // Ctrl with Alt on a key that has no AltGr character makes nothing, as on Windows.
    if (altGr && xkb_state_mod_mask_remove_consumed(state_, *keycode, layout_.altGrMask()) != 0) {
        return {};
    }
    const xkb_keysym_t symbol = xkb_state_key_get_one_sym(state_, *keycode);
    const char32_t character = xkb_state_key_get_utf32(state_, *keycode);

    if (ctrl && !alt) {
        const char32_t control = controlCharacter(character);
        // Ctrl with @ really makes character 0, so a zero means nothing only for other keys.
        if (control == 0 && character != U'@') {
            return {};
        }
        return {KeyCharacters::Kind::Characters, std::u32string(1, control)};
    }
    // Releases return before compose(), so letting go of a dead key does not feed it a second
    // time.
    if (!down) {
        if (isDeadSymbol(symbol)) {
            return {KeyCharacters::Kind::DeadKey, {}};
        }
        return character != 0 ? KeyCharacters{KeyCharacters::Kind::Characters, std::u32string(1, character)}
                              : KeyCharacters{};
    }
    return compose(symbol, character);
}

KeyCharacters XkbKeyCharacters::compose(xkb_keysym_t symbol, char32_t character) {
    const KeyCharacters plain =
        character != 0 ? KeyCharacters{KeyCharacters::Kind::Characters, std::u32string(1, character)} : KeyCharacters{};
    // Without a table a dead key is reported with no accent, and the key after it is not combined.
    if (compose_ == nullptr) {
        return isDeadSymbol(symbol) ? KeyCharacters{KeyCharacters::Kind::DeadKey, {}} : plain;
    }
    if (!isDeadSymbol(symbol) && sequenceStart_ == XKB_KEY_NoSymbol && character == 0) {
        return plain;  // a key that makes nothing leaves a waiting sequence alone
    }
    // Ignored symbols, such as modifier keys, do not move the sequence on.
    if (xkb_compose_state_feed(compose_, symbol) == XKB_COMPOSE_FEED_IGNORED) {
        return plain;
    }
    switch (xkb_compose_state_get_status(compose_)) {
        case XKB_COMPOSE_COMPOSING:
            // Only the first symbol is kept, since a cancelled sequence gives back the accent of
            // the key that began it.
            if (sequenceStart_ == XKB_KEY_NoSymbol) {
                sequenceStart_ = symbol;
            }
            return {KeyCharacters::Kind::DeadKey, accentAlone(symbol)};
        case XKB_COMPOSE_COMPOSED: {
            const char32_t composed = xkb_keysym_to_utf32(xkb_compose_state_get_one_sym(compose_));
            // The state must be reset together with sequenceStart_, or the next key would be
            // judged against a finished sequence.
            xkb_compose_state_reset(compose_);
            sequenceStart_ = XKB_KEY_NoSymbol;
            return composed != 0 ? KeyCharacters{KeyCharacters::Kind::Characters, std::u32string(1, composed)}
                                 : KeyCharacters{};
        }
        // No sequence continues with this key, so both keys are typed: acute followed by a letter
        // it cannot combine with gives the accent and then the letter, two characters in one
        // answer.
        case XKB_COMPOSE_CANCELLED: {
            std::u32string both = accentAlone(sequenceStart_);
            xkb_compose_state_reset(compose_);
            sequenceStart_ = XKB_KEY_NoSymbol;
            if (character != 0) {
                both.push_back(character);
            }
            return both.empty() ? KeyCharacters{} : KeyCharacters{KeyCharacters::Kind::Characters, both};
        }
        // The symbol neither began nor continued a sequence, which is the case for ordinary
        // typing.
        case XKB_COMPOSE_NOTHING:
            break;
    }
    return plain;
}

std::u32string XkbKeyCharacters::accentAlone(xkb_keysym_t deadSymbol) {
    // The dead key pressed twice names the accent itself (´ rather than the apostrophe that acute with space
    // makes); the space is the fallback for tables without that sequence.
    for (xkb_keysym_t second : {deadSymbol, static_cast<xkb_keysym_t>(XKB_KEY_space)}) {
        // Each try starts afresh, because the one before may have left the probe in the middle of
        // a sequence.
        xkb_compose_state_reset(probe_);
        xkb_compose_state_feed(probe_, deadSymbol);
        xkb_compose_state_feed(probe_, second);
        if (xkb_compose_state_get_status(probe_) == XKB_COMPOSE_COMPOSED) {
            const char32_t accent = xkb_keysym_to_utf32(xkb_compose_state_get_one_sym(probe_));
            if (accent != 0) {
                return std::u32string(1, accent);
            }
        }
    }
    // Empty when neither sequence gives a character; the dead key is then still reported, only
    // without its accent.
    return {};
}

}  // namespace rurovaz::platform
