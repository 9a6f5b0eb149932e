#include "platform/files/Drives.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <system_error>

#include "platform/system/Folders.h"

namespace rurovaz::platform {

namespace fs = std::filesystem;

namespace {

std::string userName() {
    if (const passwd* entry = ::getpwuid(::getuid())) {
        return entry->pw_name;
    }
    return {};
}

std::string withSlash(std::string path) {
    while (!path.empty() && path.back() == '/') {
        path.pop_back();
    }
    return path + "/";
}

void addMountedMedia(std::vector<DriveRoot>& roots, const fs::path& parent) {
    std::error_code error;
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(parent, error)) {
        if (entry.is_directory(error)) {
            names.push_back(entry.path().string());
        }
    }
    std::sort(names.begin(), names.end());
    for (const auto& name : names) {
        roots.push_back({withSlash(name), DriveKind::Removable});
    }
}

}  // namespace

DriveSources DriveSources::current() {
    DriveSources sources;
    sources.home = FolderEnvironment::current().home;
    const std::string user = userName();
    if (!user.empty()) {
        sources.mediaFolders = {fs::path("/media") / user, fs::path("/run/media") / user};
    }
    return sources;
}

std::vector<DriveRoot> driveRoots(const DriveSources& sources) {
    std::vector<DriveRoot> roots{{"/", DriveKind::System}};
    if (!sources.home.empty() && withSlash(sources.home) != "/") {
        roots.push_back({withSlash(sources.home), DriveKind::Fixed});
    }
    for (const fs::path& folder : sources.mediaFolders) {
        addMountedMedia(roots, folder);
    }
    return roots;
}

std::vector<DriveRoot> driveRoots() { return driveRoots(DriveSources::current()); }

}  // namespace rurovaz::platform
