/*
 * Plays key presses and pointer moves into an X display through XTEST. key() looks for a key code
 * that makes the symbol, gives the symbol to an unused key when there is none, and adjusts Shift
 * around the press so that the right character comes out. pressed_ and buttons_ remember what is
 * down, so that releases match their presses and the destructor can let go of the rest. The
 * keyboard mapping is shared with the whole display, so the destructor also empties the spare
 * keys.
 */
#include "platform/display/InputPlayer.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <array>

#include "common/core/Log.h"

namespace rurovaz::platform {
namespace {

// The lowest key symbol of the function keys, cursor keys and modifiers: Shift
// held with one of those means Shift+key, never a character of the other case.
constexpr uint32_t kFirstFunctionSymbol = 0xFF00;

// The display's keyboard mapping, one row of symbols per key code.
class KeyboardMapping {
public:
    explicit KeyboardMapping(Display* display) {
        XDisplayKeycodes(display, &first_, &last_);
        // Both ends count, so key codes 8 to 255 are 248 rows. Xlib allocates the table, which is
        // why the destructor uses XFree().
        symbols_ = XGetKeyboardMapping(display, static_cast<KeyCode>(first_), last_ - first_ + 1, &perKey_);
    }
    ~KeyboardMapping() { XFree(symbols_); }
    KeyboardMapping(const KeyboardMapping&) = delete;
    KeyboardMapping& operator=(const KeyboardMapping&) = delete;

    int first() const { return first_; }
    int last() const { return last_; }
    int perKey() const { return perKey_; }
    KeySym at(int keycode, int level) const {
        // With first_ 8 and perKey_ 7, key code 38 at level 1 is entry (38 - 8) * 7 + 1 = 211. A
        // level the mapping does not have reads as empty.
        return level < perKey_ ? symbols_[(keycode - first_) * perKey_ + level] : NoSymbol;
    }

private:
    int first_ = 0;
    int last_ = 0;
    int perKey_ = 0;
    KeySym* symbols_ = nullptr;
};

}  // namespace

InputPlayer::InputPlayer(XDisplay& display) : display_(display.handle()) {
    int eventBase = 0;
    int errorBase = 0;
    int major = 0;
    int minor = 0;
    if (!XTestQueryExtension(display_, &eventBase, &errorBase, &major, &minor)) {
        throw DisplayError("the X display " + display.name() + " has no XTEST extension to play input with");
    }
    // Input keeps flowing while a client (a window manager dragging a window) grabs the server.
    XTestGrabControl(display_, True);
}

InputPlayer::~InputPlayer() {
    // Calls fakeKey() and not key(), which would erase from pressed_ while this loop walks it.
    for (const auto& [keysym, keycode] : pressed_) {
        fakeKey(keycode, false);
    }
    pressButtons(0);
    // Spare keys go back to making nothing.
    const KeyboardMapping mapping(display_);
    std::vector<KeySym> none(static_cast<size_t>(mapping.perKey()), NoSymbol);
    for (const auto& [keysym, keycode] : spares_) {
        XChangeKeyboardMapping(display_, keycode, mapping.perKey(), none.data(), 1);
    }
    // Waits until the server has handled the releases and the mapping changes, not just until they
    // are sent.
    XSync(display_, False);
}

// Looks only at the plain and the Shift level, as Shift is the one modifier key() plays; a symbol
// found only on a higher level ends up on a spare key. The mapping is read afresh on each call, so
// a changed layout is picked up.
std::optional<InputPlayer::Placement> InputPlayer::find(uint32_t keysym) const {
    const KeyboardMapping mapping(display_);
    // The plain level of any key first, so "1" is never typed as Shift plus a key whose shifted level is "1".
    for (int level = 0; level < 2; ++level) {
        for (int code = mapping.first(); code <= mapping.last(); ++code) {
            if (mapping.at(code, level) == keysym) {
                return Placement{static_cast<uint8_t>(code), level == 1};
            }
        }
    }
    return std::nullopt;
}

std::optional<InputPlayer::Placement> InputPlayer::bindSpareKey(uint32_t keysym) {
    const KeyboardMapping mapping(display_);
    for (int code = mapping.last(); code >= mapping.first(); --code) {
        bool empty = true;
        for (int level = 0; level < mapping.perKey() && empty; ++level) {
            // One symbol at any level rules the key out, so no working key loses its meaning.
            empty = mapping.at(code, level) == NoSymbol;
        }
        if (empty) {
            std::vector<KeySym> symbols(static_cast<size_t>(mapping.perKey()), NoSymbol);
            symbols[0] = keysym;
            if (symbols.size() > 1) {
                symbols[1] = keysym;  // the same with or without Shift
            }
            XChangeKeyboardMapping(display_, code, mapping.perKey(), symbols.data(), 1);
            // The server must know the new meaning before key() plays this key.
            XSync(display_, False);
            // Lets later presses reuse the key, and tells the destructor which keys to empty.
            spares_[keysym] = static_cast<uint8_t>(code);
            return Placement{static_cast<uint8_t>(code), false};
        }
    }
    return std::nullopt;
}

std::vector<uint8_t> InputPlayer::heldShiftKeys() const {
    std::array<char, 32> keys{};
    XQueryKeymap(display_, keys.data());
    XModifierKeymap* modifiers = XGetModifierMapping(display_);
    std::vector<uint8_t> held;
    for (int i = 0; i < modifiers->max_keypermod; ++i) {
        const KeyCode code = modifiers->modifiermap[ShiftMapIndex * modifiers->max_keypermod + i];
        // The keymap has one bit per key code: code 50 is byte 6, bit 2. Unused places in the
        // modifier map hold 0 and are skipped.
        if (code != 0 && (keys[code / 8] & (1 << (code % 8))) != 0) {
            held.push_back(code);
        }
    }
    XFreeModifiermap(modifiers);
    return held;
}

void InputPlayer::fakeKey(uint8_t keycode, bool down) { XTestFakeKeyEvent(display_, keycode, down, CurrentTime); }

bool InputPlayer::key(uint32_t keysym, bool down) {
    if (!down) {
        const auto pressed = pressed_.find(keysym);
        // Releases the key code that went down for this symbol, even if the layout has changed
        // since. A symbol with no recorded press is looked up in the current mapping, where 0
        // means no key.
        const uint8_t code = pressed != pressed_.end() ? pressed->second : XKeysymToKeycode(display_, keysym);
        if (pressed != pressed_.end()) {
            pressed_.erase(pressed);
        }
        if (code == 0) {
            Log::write("no key of %s makes key symbol 0x%04x; its release is dropped", DisplayString(display_), keysym);
            return false;
        }
        fakeKey(code, false);
        XFlush(display_);
        return true;
    }
    std::optional<Placement> place;
    if (const auto spare = spares_.find(keysym); spare != spares_.end()) {
        place = Placement{spare->second, false};
    } else {
        place = find(keysym);
    }
    if (!place) {
        place = bindSpareKey(keysym);
    }
    if (!place) {
        Log::write("no key of %s makes key symbol 0x%04x and no spare key is left; the key is dropped",
                   DisplayString(display_), keysym);
        return false;
    }
    const std::vector<uint8_t> shifts = heldShiftKeys();
    std::vector<uint8_t> pressAgain;
    uint8_t addedShift = 0;
    // "A" with no Shift held gets a Shift around it; "1" with Shift held has the held keys lifted
    // and pressed again afterwards. Shift+Left stays as it is, because its symbol 0xFF51 is not
    // below kFirstFunctionSymbol.
    if (place->shifted && shifts.empty()) {
        addedShift = XKeysymToKeycode(display_, XK_Shift_L);
        fakeKey(addedShift, true);
    } else if (!place->shifted && !shifts.empty() && keysym < kFirstFunctionSymbol) {
        pressAgain = shifts;
        for (uint8_t shift : shifts) {
            fakeKey(shift, false);
        }
    }
    fakeKey(place->keycode, true);
    pressed_[keysym] = place->keycode;
    if (addedShift != 0) {
        fakeKey(addedShift, false);
    }
    for (uint8_t shift : pressAgain) {
        fakeKey(shift, true);
    }
    XFlush(display_);
    return true;
}

void InputPlayer::pointer(uint8_t mask, int x, int y) {
    // The move goes first, so that a button change happens at the new position.
    XTestFakeMotionEvent(display_, DefaultScreen(display_), x, y, CurrentTime);
    pressButtons(mask);
    XFlush(display_);
}

// Sends only the differences from the last mask. From 1 to 4 the differing bits are 5: button 1
// goes up and button 3, bit 2 plus one, goes down. An unchanged mask sends nothing.
void InputPlayer::pressButtons(uint8_t mask) {
    for (unsigned bit = 0; bit < 8; ++bit) {
        const uint8_t button = static_cast<uint8_t>(1u << bit);
        if (((mask ^ buttons_) & button) != 0) {
            XTestFakeButtonEvent(display_, bit + 1, (mask & button) != 0, CurrentTime);
        }
    }
    buttons_ = mask;
}

}  // namespace rurovaz::platform
