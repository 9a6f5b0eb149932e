/*
 * Turns path texts into local paths and works out where a received item is stored. downloadTarget
 * and uploadTarget pass the peer's part through safeRelative, which rebuilds it component by
 * component, and then append the result to a root: the chosen folder, the default folder or "/". A
 * refusal comes back as an empty optional, or from localPath as an empty path. The checks work on
 * the text alone and do not look at the disk.
 */
#include "filetransfer/engine/PeerPaths.h"

#include <algorithm>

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
    // The bound is inclusive, so a trailing separator yields one last empty part, which is
    // skipped: "a\b/" gives a, b and "", and the result is a/b.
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
    // A text such as "." or "./." leaves no component; accepting it would make the base folder
    // itself the target.
    if (result.empty()) {
        return std::nullopt;
    }
    return result;
}

}  // namespace

bool holdsNul(std::string_view peerText) { return peerText.find('\0') != std::string_view::npos; }

fs::path localPath(std::string_view peerText) {
    if (holdsNul(peerText)) {
        return fs::path();
    }
    std::string text(peerText);
    // Turned before the test below, so that "\home\a" counts as the full path /home/a.
    std::replace(text.begin(), text.end(), '\\', '/');
    fs::path path(text);
    // A relative path would depend on our working folder; it names nothing here.
    return path.is_absolute() ? path : fs::path();
}

std::string withoutTrailingSeparator(std::string_view path) {
    size_t end = path.size();
    // Stopping at 1 keeps the first character: "/data//" becomes "/data" and "//" becomes "/".
    while (end > 1 && isSeparator(path[end - 1])) {
        --end;
    }
    return std::string(path.substr(0, end));
}

std::string fileName(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The length is tested first, which keeps the index remoteBase.size() in range. The separator test
// stops a base "/data" from matching "/database/x".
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

// For a full path the leading separator is taken off for the check and put back as "/", so ".." is
// refused there too. A lone "/" leaves an empty rest and is refused.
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
