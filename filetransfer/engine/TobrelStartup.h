#pragma once

#include <functional>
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
// `beforeConfirming` gets the piped command line, once understood, before the viewer hears that it was taken: a
// listening module listens there, because the viewer then tells the agent to connect to it.
using BeforeConfirming = std::function<void(const TobrelInitialize&)>;
std::optional<TobrelInitialize> resolveStartup(const std::vector<std::string>& arguments, const std::string& codePage,
                                               const BeforeConfirming& beforeConfirming = {});

}  // namespace rurovaz::tobrel
