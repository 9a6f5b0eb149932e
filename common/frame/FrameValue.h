#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace rurovaz {

// Looks a key up in a frame body the way every answer and command is read.
// If the text holds '|' + key + '=', the value starts after that '='.
// Otherwise, if the key's first occurrence is at the very start of the text,
// the value starts after the first '=' from there: so a first item IPX=1
// answers "IP". Otherwise the key is absent. The value ends at the next item
// separator, else at the next "\r\n", else at the end of the text.
std::optional<std::string> findFrameValue(std::string_view text, std::string_view key);

}  // namespace rurovaz
