#include "filetransfer/engine/LocalFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <system_error>
#include <vector>

#include "common/core/Log.h"
#include "platform/system/Folders.h"

namespace rurovaz::tobrel {

namespace fs = std::filesystem;

namespace {

bool isSeparator(char c) { return c == '/' || c == '\\'; }

// Components of a relative path; nothing when one of them climbs out (".."),
// names a drive ("C:"), or holds a NUL.
std::optional<fs::path> safeRelative(std::string_view relative) {
    if (relative.empty() || isSeparator(relative.front())) {
        return std::nullopt;
    }
    fs::path result;
    size_t start = 0;
    bool first = true;
    while (start <= relative.size()) {
        size_t end = start;
        while (end < relative.size() && !isSeparator(relative[end])) {
            ++end;
        }
        const std::string_view part = relative.substr(start, end - start);
        const bool drive = first && part.size() >= 2 && part[1] == ':';
        if (part == ".." || drive || part.find('\0') != std::string_view::npos) {
            return std::nullopt;
        }
        if (!part.empty() && part != ".") {
            result /= std::string(part);
        }
        first = false;
        start = end + 1;
    }
    if (result.empty()) {
        return std::nullopt;
    }
    return result;
}

std::string userName() {
    if (const passwd* entry = ::getpwuid(::getuid())) {
        return entry->pw_name;
    }
    return {};
}

void addMountedMedia(std::string& text, const fs::path& parent) {
    std::error_code error;
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(parent, error)) {
        if (entry.is_directory(error)) {
            names.push_back(entry.path().string());
        }
    }
    std::sort(names.begin(), names.end());
    for (const auto& name : names) {
        text += name + "/|DRIVE_REMOVABLE*";
    }
}

}  // namespace

uint32_t dosDateTime(std::time_t when) {
    std::tm local{};
    if (::localtime_r(&when, &local) == nullptr || local.tm_year < 80) {
        return (1u << 5 | 1u) << 16;
    }
    const uint32_t date = static_cast<uint32_t>((local.tm_year - 80) << 9 | (local.tm_mon + 1) << 5 | local.tm_mday);
    const uint32_t time =
        static_cast<uint32_t>(local.tm_hour << 11 | local.tm_min << 5 | std::min(local.tm_sec, 59) / 2);
    return date << 16 | time;
}

fs::path localPath(std::string_view peerText) {
    std::string text(peerText);
    std::replace(text.begin(), text.end(), '\\', '/');
    fs::path path(text);
    // A relative path would depend on our working folder; it names nothing here.
    return path.is_absolute() ? path : fs::path();
}

std::string withoutTrailingSeparator(std::string_view path) {
    size_t end = path.size();
    while (end > 1 && isSeparator(path[end - 1])) {
        --end;
    }
    return std::string(path.substr(0, end));
}

std::optional<std::string> folderListing(const fs::path& folder) {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        return std::nullopt;
    }
    std::string text;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        struct stat info {};
        if (::fstatat(::dirfd(dir), entry->d_name, &info, 0) != 0 &&
            ::fstatat(::dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
            Log::write("cannot read the entry %s of %s", entry->d_name, folder.c_str());
            continue;
        }
        const std::string time = std::to_string(dosDateTime(info.st_mtime));
        if (S_ISDIR(info.st_mode)) {
            text += name + "|dir|0|" + time + "*";
        } else {
            text += name + "|file|" + std::to_string(info.st_size) + "|" + time + "*";
        }
    }
    ::closedir(dir);
    return text;
}

bool deletePath(const fs::path& path) {
    std::error_code error;
    const fs::file_status status = fs::symlink_status(path, error);
    if (!fs::exists(status)) {
        return true;
    }
    if (fs::is_directory(status)) {
        for (const auto& entry : fs::directory_iterator(path, error)) {
            if (!deletePath(entry.path())) {
                return false;
            }
        }
        if (error) {
            Log::write("cannot list %s: %s", path.c_str(), error.message().c_str());
            return false;
        }
    }
    if (!fs::remove(path, error)) {
        Log::write("cannot delete %s: %s", path.c_str(), error.message().c_str());
        return false;
    }
    return true;
}

std::string driveListText() {
    std::string text = "DESKTOP|" + platform::userFolder(platform::UserFolder::Desktop).string() + "*MYDOCUMENT|" +
                       platform::userFolder(platform::UserFolder::Documents).string() + "*";
    text += "/|SYS_DRIVE*";
    const std::string home = platform::FolderEnvironment::current().home;
    if (!home.empty() && home != "/") {
        text += withoutTrailingSeparator(home) + "/|DRIVE_FIXED*";
    }
    const std::string user = userName();
    if (!user.empty()) {
        addMountedMedia(text, fs::path("/media") / user);
        addMountedMedia(text, fs::path("/run/media") / user);
    }
    return text;
}

std::optional<fs::path> downloadTarget(const fs::path& localBase, std::string_view remoteBase,
                                       std::string_view remotePath) {
    // Without a chosen folder (an answer nobody asked for) nothing may be written.
    if (!localBase.is_absolute() || remotePath.size() <= remoteBase.size() + 1 ||
        remotePath.substr(0, remoteBase.size()) != remoteBase || !isSeparator(remotePath[remoteBase.size()])) {
        return std::nullopt;
    }
    const auto relative = safeRelative(remotePath.substr(remoteBase.size() + 1));
    if (!relative) {
        return std::nullopt;
    }
    return localBase / *relative;
}

std::optional<fs::path> uploadTarget(std::string_view peerPath, const fs::path& defaultFolder) {
    if (!peerPath.empty() && isSeparator(peerPath.front())) {
        const auto relative = safeRelative(peerPath.substr(1));
        if (!relative) {
            return std::nullopt;
        }
        return fs::path("/") / *relative;
    }
    const auto relative = safeRelative(peerPath);
    if (!relative) {
        return std::nullopt;
    }
    return defaultFolder / *relative;
}

}  // namespace rurovaz::tobrel
