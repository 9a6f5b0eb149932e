#pragma once

#include <cstdint>
#include <optional>

namespace rurovaz::viewer {

// The key symbol of a Windows virtual-key code that stands for itself (modifiers, navigation, function keys,
// the numeric pad); none for keys that make characters.
std::optional<uint32_t> keySymOfVirtualKey(uint8_t virtualKey);

// The key symbol that types a Unicode character: printable ASCII and U+00A0 to U+00FF are their own symbols,
// the rest come from the X11 correspondence; none when X11 has no symbol for it.
std::optional<uint32_t> keySymOfCharacter(char32_t character);

namespace keysym {
constexpr uint32_t kShiftL = 0xFFE1;
constexpr uint32_t kShiftR = 0xFFE2;
constexpr uint32_t kControlL = 0xFFE3;
constexpr uint32_t kControlR = 0xFFE4;
constexpr uint32_t kMetaL = 0xFFE7;
constexpr uint32_t kMetaR = 0xFFE8;
constexpr uint32_t kAltL = 0xFFE9;
constexpr uint32_t kAltR = 0xFFEA;
constexpr uint32_t kTab = 0xFF09;
}  // namespace keysym

}  // namespace rurovaz::viewer
