#pragma once

#include <filesystem>
#include <string>

// The list of files the viewer hands to the file module ("dropfiles.ini"): the viewer writes it, the file module
// reads and deletes it. Both join the place with the common application-data folder.
namespace rurovaz::drop_files {

inline constexpr const char* kFolder = "TobrelFile";
inline constexpr const char* kFileName = "dropfiles.ini";
inline constexpr const char* kSection = "dropfiles";
// The folder of the files, with a trailing backslash.
inline constexpr const char* kFolderKey = "folder";
// How many of the "file%d" keys are valid; keys of an earlier, longer list may follow.
inline constexpr const char* kCountKey = "filecount";

// "file1", "file2", ...: the bare names, 1-based.
inline constexpr const char* kFileKeyPrefix = "file";
inline std::string fileKey(int number) { return kFileKeyPrefix + std::to_string(number); }

inline std::filesystem::path placeIn(const std::filesystem::path& commonAppDataFolder) {
    return commonAppDataFolder / kFolder / kFileName;
}

}  // namespace rurovaz::drop_files
