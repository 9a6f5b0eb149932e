#pragma once

#include <string_view>

namespace rurovaz::tools {

// "--help" anywhere on the command line: prints `usage` on standard output and
// returns true, so the tool exits with 0 before it starts anything.
bool answerHelp(int argc, char** argv, std::string_view usage);

// A wrong command line: prints `why` (when given) and `usage` on standard
// error and returns 2, the tools' exit status for it.
int usageError(std::string_view usage, std::string_view why = {});

}  // namespace rurovaz::tools
