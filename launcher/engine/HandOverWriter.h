#pragma once

#include <filesystem>
#include <string_view>

#include "common/settings/ServiceSettings.h"

namespace rurovaz::launcher {

// Where the viewer looks for its argument text, in this machine's common
// application-data folder.
std::filesystem::path defaultHandOverFile();

// Seals the argument text into the hand-over file with five fresh seeds
// (0 to 32,767 each). Failures are logged only: the viewer then finds no file
// and reports that itself. Returns whether the file was written.
bool writeHandOverFile(const std::filesystem::path& file, const CipherConstants& constants,
                       std::string_view argumentText);

}  // namespace rurovaz::launcher
