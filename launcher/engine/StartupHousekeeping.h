#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace rurovaz::launcher {

// The list of files that earlier versions left in the launcher's folder,
// kept beside the programs so that a release can name them without a new
// build. One file name a line; blank lines and lines starting with '#' are
// skipped.
inline constexpr const char* kOldFileList = "lanmara-old-files.txt";

// The names of the list that may be deleted: plain file names only, so that
// no entry reaches outside the launcher's folder. A missing list is empty.
std::vector<std::string> readOldFileList(const std::filesystem::path& listFile);

// Deletes, from `programFolder`, each listed file that exists; returns how
// many were deleted. Failures are logged and skipped.
int removeOldFiles(const std::filesystem::path& programFolder);

// The updater's waiting replacement ("Pivarel_.exe") is copied over the
// updater ("Pivarel.exe") when both exist and the replacement's version text
// compares higher, as text. True when it was copied.
bool replaceUpdater(const std::filesystem::path& programFolder);

}  // namespace rurovaz::launcher
