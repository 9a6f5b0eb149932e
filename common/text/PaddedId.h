#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace rurovaz {

// How a session is named to the main server, the relay server and the agent.
constexpr size_t kPaddedIdLength = 11;

// The ID followed by '@' characters, cut to exactly kPaddedIdLength characters.
std::string paddedId(std::string_view id);

}  // namespace rurovaz
