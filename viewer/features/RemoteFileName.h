#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace rurovaz::viewer {

// The local name a download gets from the agent's path for it: the part after the last backslash, reduced further
// to its last component when the agent put slashes in it, so the file always lands in the folder the operator
// chose. Nothing, after a log line, for a path without a backslash, and for a name that is empty, "." or "..", or
// holds a NUL.
std::optional<std::string> downloadFileName(std::string_view remotePath);

}  // namespace rurovaz::viewer
