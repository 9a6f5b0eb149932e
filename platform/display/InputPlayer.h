#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "platform/display/XDisplay.h"

namespace rurovaz::platform {

// Plays key and pointer input on a display through the XTEST extension, as
// if the person at that display typed and moved the mouse. Whatever is still
// held when it goes is released.
class InputPlayer {
public:
    // Throws DisplayError when the server has no XTEST.
    explicit InputPlayer(XDisplay& display);
    ~InputPlayer();
    InputPlayer(const InputPlayer&) = delete;
    InputPlayer& operator=(const InputPlayer&) = delete;

    // Presses or releases the key that makes `keysym` in the display's current
    // keyboard mapping. When the symbol sits on the key's shifted level and no
    // Shift is held, Shift is pressed around it; a character on the plain level
    // while Shift is held is typed with Shift let go for it. A symbol that no key
    // makes is put on a spare key. A release goes to the key its press went to.
    // False (and logged) when no key can make the symbol.
    bool key(uint32_t keysym, bool down);

    // Moves the pointer to (x, y), then presses or releases each button whose
    // bit changed: bit 0 is button 1 (left), bit 1 the middle, bit 2 the right,
    // bits 3 and 4 the wheel's buttons 4 and 5, up to bit 7 (button 8).
    void pointer(uint8_t mask, int x, int y);

private:
    struct Placement {
        uint8_t keycode = 0;
        bool shifted = false;
    };

    std::optional<Placement> find(uint32_t keysym) const;
    std::optional<Placement> bindSpareKey(uint32_t keysym);
    std::vector<uint8_t> heldShiftKeys() const;
    void fakeKey(uint8_t keycode, bool down);
    // Presses or releases the buttons whose bit differs from the held ones.
    void pressButtons(uint8_t mask);

    _XDisplay* display_;
    uint8_t buttons_ = 0;
    std::map<uint32_t, uint8_t> pressed_;  // key symbol -> the key its press went to
    std::map<uint32_t, uint8_t> spares_;   // key symbol -> the spare key it was put on
};

}  // namespace rurovaz::platform
