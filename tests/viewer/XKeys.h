#pragma once

#include <cstdint>

namespace rurovaz::viewer::test {

// X keycodes of a pc105 keyboard and the symbols they make, as Qt's key events carry them natively.
struct XKey {
    uint32_t keycode;
    uint32_t keysym;
};
inline constexpr XKey kLeftCtrl{37, 0xFFE3};
inline constexpr XKey kRightCtrl{105, 0xFFE4};
inline constexpr XKey kLeftAlt{64, 0xFFE9};
inline constexpr XKey kAltGr{108, 0xFE03};  // ISO_Level3_Shift on a German layout
inline constexpr XKey kC{54, 'c'};
inline constexpr XKey kR{27, 'r'};
inline constexpr XKey kQWithAltGr{24, '@'};
inline constexpr XKey kDeadAcute{21, 0xFE51};
inline constexpr XKey kE{26, 'e'};
inline constexpr XKey kTab{23, 0xFF09};

}  // namespace rurovaz::viewer::test
