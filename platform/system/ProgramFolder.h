#pragma once

#include <filesystem>

namespace rurovaz::platform {

// The folder of the running executable; programs find their data files and
// each other there.
std::filesystem::path programFolder();

}  // namespace rurovaz::platform
