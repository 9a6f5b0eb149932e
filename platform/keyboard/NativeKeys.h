#pragma once

#include <cstdint>
#include <vector>

#include "platform/keyboard/KeyCharacters.h"
#include "platform/keyboard/XkbLayout.h"

namespace rurovaz::platform {

// A key as Windows reports it: the virtual-key code (generic codes for Shift, Ctrl and Alt), the scan code and
// the extended-key flag.
struct WindowsKey {
    uint8_t virtualKey = 0;
    ScanCode scan;

    bool operator==(const WindowsKey&) const = default;
};

// Turns an X key event (keycode, and the symbol it made) into the Windows key messages the same key makes.
// AltGr makes two, as on Windows: a left Ctrl and then the right Alt.
class NativeKeys {
public:
    explicit NativeKeys(XkbLayout& layout) : layout_(layout) {}

    std::vector<WindowsKey> windowsKeys(uint32_t xKeycode, uint32_t keysym) const;

private:
    uint8_t virtualKeyOf(uint32_t keysym, uint32_t baseSymbol, ScanCode scan) const;

    XkbLayout& layout_;
};

}  // namespace rurovaz::platform
