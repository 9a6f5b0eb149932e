/*
 * Turns a pipe, mailslot or window name into the path of a socket file and creates the folders
 * that lead there. runtimeSocketPath strips the prefix and checks the name before it calls
 * runtimeFolder, so a refused name creates nothing. runtimeFolder makes or checks the root first
 * and then the area folder inside it. No result is cached: each call examines both folders again.
 */
#include "platform/ipc/RuntimeFolder.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "common/core/StringStorage.h"
#include "platform/ipc/IpcError.h"

namespace rurovaz::platform {
namespace {

struct AreaNames {
    const char* folder;
    // The Windows-style prefix that callers may keep in front of the name.
    std::string_view prefix;
};

AreaNames namesOf(RuntimeArea area) {
    switch (area) {
        case RuntimeArea::Pipe:
            return {"pipe", R"(\\.\pipe\)"};
        case RuntimeArea::Mailslot:
            return {"mailslot", R"(\\.\mailslot\)"};
        case RuntimeArea::Window:
            return {"window", {}};
    }
    return {"window", {}};
}

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    // An empty prefix counts as no match, so window names, which have none, are taken as they
    // stand.
    if (prefix.empty() || text.size() < prefix.size()) {
        return false;
    }
    for (size_t i = 0; i < prefix.size(); ++i) {
        const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(text[i]) != lower(prefix[i])) {
            return false;
        }
    }
    return true;
}

// Creates `folder` private to us, or checks that the one already there is.
// lstat, not stat: a symbolic link planted in /tmp must not lead us elsewhere.
void ensurePrivateFolder(const std::filesystem::path& folder) {
    // Creating first and examining only after EEXIST leaves no gap between a check and the
    // creation. mkdir makes one level only, so a missing parent ends in the IpcError below.
    if (::mkdir(folder.c_str(), 0700) == 0) {
        // The umask may have taken bits from 0700 (never added any); make it usable.
        if (::chmod(folder.c_str(), 0700) != 0) {
            throw IpcError("cannot set the mode of runtime folder " + folder.string(), errno);
        }
        return;
    }
    if (errno != EEXIST) {
        throw IpcError("cannot create runtime folder " + folder.string(), errno);
    }
    struct stat status {};
    if (::lstat(folder.c_str(), &status) != 0) {
        throw IpcError("cannot examine runtime folder " + folder.string(), errno);
    }
    if (!S_ISDIR(status.st_mode)) {
        throw UnsafeRuntimeFolder(folder, "it is not a folder");
    }
    if (status.st_uid != ::geteuid()) {
        throw UnsafeRuntimeFolder(
            folder, StringStorage::format("it belongs to user %u, not to %u", status.st_uid, ::geteuid()).str());
    }
    // Any group or other bit is refused: 0750 & 077 is 050, so that folder fails, while 0700 gives
    // 0 and passes.
    if ((status.st_mode & 077) != 0) {
        throw UnsafeRuntimeFolder(
            folder, StringStorage::format("its mode %03o lets other users in", status.st_mode & 0777).str());
    }
}

}  // namespace

std::filesystem::path runtimeFolderLocation() {
    const char* runtimeDir = std::getenv("XDG_RUNTIME_DIR");
    if (runtimeDir != nullptr && runtimeDir[0] != '\0') {
        return std::filesystem::path(runtimeDir) / "rurovaz";
    }
    return std::filesystem::path("/tmp") / ("rurovaz-" + std::to_string(::geteuid()));
}

std::filesystem::path runtimeFolder(RuntimeArea area) {
    const std::filesystem::path root = runtimeFolderLocation();
    ensurePrivateFolder(root);
    const std::filesystem::path folder = root / namesOf(area).folder;
    ensurePrivateFolder(folder);
    return folder;
}

std::filesystem::path runtimeSocketPath(RuntimeArea area, std::string_view name) {
    const AreaNames names = namesOf(area);
    // Case is ignored in the prefix only and the rest is kept: "\\.\PIPE\Foo" gives "Foo".
    if (startsWithIgnoringCase(name, names.prefix)) {
        name.remove_prefix(names.prefix.size());
    }
    // A '/' could lead out of the area folder, and a NUL would cut the path short in system calls.
    // A bare prefix is empty by now and is refused too.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos ||
        name.find('\0') != std::string_view::npos) {
        throw IpcError("invalid " + std::string(names.folder) + " name \"" + std::string(name) + "\"", EINVAL);
    }
    std::filesystem::path path = runtimeFolder(area) / std::string(name);
    // An equal length is refused as well, because sun_path must also hold the terminating NUL.
    if (path.native().size() >= sizeof(sockaddr_un::sun_path)) {
        throw IpcError("socket path too long for " + path.string(), ENAMETOOLONG);
    }
    return path;
}

}  // namespace rurovaz::platform
