/*
 * Works out where a save dialog opens and which file name it offers, and turns a chosen file back
 * into a folder string. saveStartFolder() looks at the stored option first and at the
 * CaptureFolders second. folderOptionValue() makes a string in the form saveStartFolder() accepts
 * as stored.
 */
#include "viewer/features/CaptureSaving.h"

#include <cerrno>
#include <cstdio>
#include <system_error>

#include "common/core/Log.h"
#include "platform/system/ProgramFolder.h"

namespace rurovaz::viewer {

namespace {
constexpr const char* kNoFolder = "none";
}

CaptureFolders CaptureFolders::current(platform::UserFolder which) {
    return {.userFolder = platform::userFolder(which), .programFolder = platform::programFolder()};
}

std::string captureFileName(const std::tm& local, const std::string& extension) {
    char name[64];
    // tm_year counts from 1900 and tm_mon from 0, so year 124, month 2, day 5 at 14:07:09 gives
    // "remote_20240305_140709."; the dot is included, so the extension comes without one.
    std::snprintf(name, sizeof name, "remote_%d%02d%02d_%02d%02d%02d.", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return name + extension;
}

std::filesystem::path saveStartFolder(const FolderOption& option, const CaptureFolders& folders,
                                      const char* missingLog) {
    const std::string stored = option.value();
    if (!stored.empty() && stored != kNoFolder) {
        return stored;
    }
    if (!option.settingsReady()) {
        return folders.programFolder;
    }
    std::error_code error;
    if (folders.userFolder.empty() || !std::filesystem::is_directory(folders.userFolder, error)) {
        // An empty path is not tested and an existing non-directory sets no error, so ENOENT
        // stands in for both.
        Log::write(missingLog, error ? error.value() : ENOENT);
        return folders.programFolder;
    }
    return folders.userFolder;
}

std::string folderOptionValue(const std::filesystem::path& chosenFile) {
    std::string folder = chosenFile.parent_path().string();
    if (folder.empty() || folder.back() != '/') {
        folder += '/';
    }
    return folder;
}

}  // namespace rurovaz::viewer
