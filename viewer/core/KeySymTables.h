#pragma once

#include <cstdint>
#include <optional>

#include "viewer/core/KeySyms.h"

namespace rurovaz::viewer {

// The key symbol of a Windows virtual-key code that stands for itself (modifiers, navigation, function keys,
// the numeric pad); none for keys that make characters.
std::optional<uint32_t> keySymOfVirtualKey(uint8_t virtualKey);

// The key symbol that types a Unicode character: printable ASCII and U+00A0 to U+00FF are their own symbols,
// the rest come from the X11 correspondence; none when X11 has no symbol for it.
std::optional<uint32_t> keySymOfCharacter(char32_t character);

}  // namespace rurovaz::viewer
