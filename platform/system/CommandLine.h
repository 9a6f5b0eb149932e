#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace rurovaz::platform {

// Splits a Windows-style command-line text into arguments: blanks (space, tab,
// line breaks) separate arguments outside double quotes; a double quote
// switches quoting on or off and is itself dropped, so "a b"c is one argument
// `a bc` and "" is an empty argument. Backslashes are ordinary characters, so
// a quoted folder such as "C:\dir\" stays whole.
std::vector<std::string> splitCommandLine(std::string_view text);

}  // namespace rurovaz::platform
