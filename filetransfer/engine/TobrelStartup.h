#pragma once

#include <optional>
#include <string>
#include <vector>

#include "filetransfer/engine/TobrelInitialize.h"

namespace rurovaz::tobrel {

// The module's start-up up to its window: the arguments joined and given to
// Init; when Init does not understand them, the first argument names the
// viewer's pipe, which is asked for the real argument text. Nothing means
// nothing is usable and the process ends silently.
// A command line understood at once gives the application type Zoz.
std::optional<TobrelInitialize> resolveStartup(const std::vector<std::string>& arguments, const std::string& codePage);

}  // namespace rurovaz::tobrel
