/*
 * Reduces a path from the agent to a bare file name, or refuses it.
 */
#include "viewer/features/RemoteFileName.h"

#include <string>

#include "common/core/Log.h"

namespace rurovaz::viewer {

std::optional<std::string> downloadFileName(std::string_view remotePath) {
    const size_t backslash = remotePath.rfind('\\');
    if (backslash == std::string_view::npos) {
        return std::nullopt;  // the agent names no folder: nothing to take a name from
    }
    std::string_view name = remotePath.substr(backslash + 1);
    if (const size_t slash = name.rfind('/'); slash != std::string_view::npos) {
        name = name.substr(slash + 1);
    }
    // Checked after both cuts: "C:\a/.." becomes "a/..", then "..", and is refused. A NUL would
    // end the name early wherever it is used as a C string.
    if (name.empty() || name == "." || name == ".." || name.find('\0') != std::string_view::npos) {
        Log::write("download name refused: \"%s\"", std::string(remotePath).c_str());
        return std::nullopt;
    }
    return std::string(name);
}

}  // namespace rurovaz::viewer
