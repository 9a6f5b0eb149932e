#pragma once

#include "updater/engine/UpdateList.h"

namespace rurovaz::updater {

// Copies the downloaded files of `list` from "tmp_down" over the installed
// ones, then the downloaded list over the local list. Each file is first
// written beside its target and then renamed over it, so a running program
// keeps its old file and a cut copy never leaves a broken one; a replaced file
// keeps its permissions. A file that cannot be copied is logged and skipped.
// Returns how many files could not be installed.
int installUpdate(const UpdaterFolder& folder, const UpdateList& list);

// Removes "tmp_down" and what it holds (a failure is logged).
void removeTempFolder(const UpdaterFolder& folder);

}  // namespace rurovaz::updater
