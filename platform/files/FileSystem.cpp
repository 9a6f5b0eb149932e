#include "platform/files/FileSystem.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "common/core/Log.h"

namespace rurovaz::platform {

namespace fs = std::filesystem;

namespace {

FileStatus statusOf(const struct stat& info) {
    FileStatus status;
    status.kind = S_ISREG(info.st_mode) ? FileKind::File : S_ISDIR(info.st_mode) ? FileKind::Folder : FileKind::Other;
    status.size = info.st_size;
    status.modified = info.st_mtime;
    return status;
}

int errorValue(const std::error_code& error) { return error ? error.value() : 0; }

}  // namespace

std::optional<FileStatus> fileStatus(const fs::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return std::nullopt;
    }
    return statusOf(info);
}

std::optional<FileStatus> linkStatus(const fs::path& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        return std::nullopt;
    }
    return statusOf(info);
}

std::optional<std::vector<std::string>> folderEntries(const fs::path& folder) {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        return std::nullopt;
    }
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") {
            names.emplace_back(name);
        }
    }
    ::closedir(dir);
    return names;
}

uint32_t localDosDateTime(std::time_t when) {
    std::tm local{};
    if (::localtime_r(&when, &local) == nullptr || local.tm_year < 80) {
        return (1u << 5 | 1u) << 16;
    }
    const uint32_t date = static_cast<uint32_t>((local.tm_year - 80) << 9 | (local.tm_mon + 1) << 5 | local.tm_mday);
    const uint32_t time =
        static_cast<uint32_t>(local.tm_hour << 11 | local.tm_min << 5 | std::min(local.tm_sec, 59) / 2);
    return date << 16 | time;
}

int createFolders(const fs::path& folder) {
    std::error_code error;
    fs::create_directories(folder, error);
    return errorValue(error);
}

int makeFolder(const fs::path& folder) { return ::mkdir(folder.c_str(), 0777) == 0 ? 0 : errno; }

int renamePath(const fs::path& from, const fs::path& to) {
    std::error_code error;
    fs::rename(from, to, error);
    return errorValue(error);
}

int deleteTree(const fs::path& path) {
    std::error_code error;
    const fs::file_status status = fs::symlink_status(path, error);
    if (!fs::exists(status)) {
        return 0;
    }
    if (fs::is_directory(status)) {
        for (const auto& entry : fs::directory_iterator(path, error)) {
            if (const int failed = deleteTree(entry.path())) {
                return failed;
            }
        }
        if (error) {
            Log::write("cannot list %s: %s", path.c_str(), error.message().c_str());
            return error.value();
        }
    }
    if (!fs::remove(path, error)) {
        Log::write("cannot delete %s: %s", path.c_str(), error.message().c_str());
        return error ? error.value() : ENOENT;
    }
    return 0;
}

}  // namespace rurovaz::platform
