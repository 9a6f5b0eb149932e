#pragma once

#include <cstdint>
#include <optional>

#include "platform/keyboard/KeyCharacters.h"

namespace rurovaz::platform {

// Hardware key positions: the X server numbers them as the Linux input layer does plus 8, Windows by their
// set-1 scan code and extended-key flag.
std::optional<ScanCode> scanCodeOfXKeycode(uint32_t xKeycode);
std::optional<uint32_t> xKeycodeOfScanCode(ScanCode scan);

}  // namespace rurovaz::platform
