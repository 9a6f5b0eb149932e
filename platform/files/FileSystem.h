#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// The local file system as the programs use it: what a path names, the entries
// of a folder, and the changes a file manager makes. Operations that change
// something return 0 or the system's error code, as the programs' file helpers do.
namespace rurovaz::platform {

enum class FileKind { File, Folder, Other };

struct FileStatus {
    FileKind kind = FileKind::Other;
    int64_t size = 0;
    std::time_t modified = 0;
};

// What `path` names, following symbolic links; nothing when it names nothing
// reachable (a dangling link included) or cannot be read.
std::optional<FileStatus> fileStatus(const std::filesystem::path& path);
// What `path` itself is: a symbolic link is described, not followed.
std::optional<FileStatus> linkStatus(const std::filesystem::path& path);

// The names in a folder, in the order the system keeps them, without "." and
// ".."; nothing when the folder cannot be listed.
std::optional<std::vector<std::string>> folderEntries(const std::filesystem::path& folder);

// A 32-bit DOS date-time of `when` in local time: date in the high 16 bits,
// time (two-second resolution) in the low 16; times before 1980 give 1980-01-01 00:00:00.
uint32_t localDosDateTime(std::time_t when);

// Creates a folder with every missing parent; an existing folder is no error.
int createFolders(const std::filesystem::path& folder);
// Creates one folder; its parent must exist and the folder must not.
int makeFolder(const std::filesystem::path& folder);
// Moves a file or folder to another name.
int renamePath(const std::filesystem::path& from, const std::filesystem::path& to);
// Deletes a file, or a folder with everything inside, stopping at the first
// failure, which is logged with the path that failed. A path that names nothing counts as done.
int deleteTree(const std::filesystem::path& path);

}  // namespace rurovaz::platform
