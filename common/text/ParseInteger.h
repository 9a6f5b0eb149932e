#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace rurovaz {

// The whole text as one number: decimal with an optional leading '-', or
// hexadecimal after "0x"/"0X". Blanks, trailing characters, an empty text or an
// overflow give nothing.
std::optional<int64_t> parseInteger(std::string_view text);

}  // namespace rurovaz
