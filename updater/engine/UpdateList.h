#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/core/Exception.h"
#include "common/text/IniFile.h"
#include "updater/engine/UpdaterFolder.h"

namespace rurovaz::updater {

// An update list that cannot be followed safely: a bad count or size, an entry
// without '|', a name that leaves the program folder, a malformed digest.
class UpdateListError : public ProtocolError {
public:
    using ProtocolError::ProtocolError;
};

// One file of an update: its name relative to the program folder, its size,
// and the SHA-256 the list may give for it (64 hexadecimal digits, lower case).
struct UpdateFile {
    std::string name;
    uint64_t size = 0;
    std::optional<std::string> sha256;

    // A name below a sub-folder is never fetched: "tmp_down" starts empty, so
    // the folder to receive it does not exist, and its install copy fails.
    bool inSubFolder() const { return name.find('/') != std::string::npos; }
};

// The section of "clientupdatelist.ini" named by a version: "count",
// "totalsize" and the entries "F%d" (name '|' size), each with an optional
// "SHA%d" beside it.
struct UpdateList {
    // Bounds that keep a hostile list from making us loop or allocate without end.
    static constexpr int64_t kMaxFiles = 10000;
    static constexpr uint64_t kMaxFileSize = uint64_t{1} << 34;
    // The largest list file we read: kMaxFiles entries of about a hundred
    // bytes each. A real list of the five programs is a few kilobytes; reading
    // holds the file and its lines in memory at once, so this bounds that too.
    static constexpr uint64_t kMaxListBytes = uint64_t{1} << 20;

    int64_t count = 0;  // as the list says; 0 or less means nothing to install
    uint64_t totalSize = 0;
    std::vector<UpdateFile> files;

    // Throws UpdateListError naming the key at fault.
    static UpdateList read(const IniFile& ini, std::string_view version);
    // Loads a list file, refusing one above kMaxListBytes before reading it.
    // Throws UpdateListError (too long) or SystemError (unreadable).
    static IniFile loadFile(const std::filesystem::path& file);
};

// A name a list may give: relative, not empty, no "..", "." or empty component,
// no backslash (a Windows separator would name a different file here).
bool isSafeRelativeName(std::string_view name);

// The local installation is complete: the local list exists and every entry
// of its section "0.0.0.0" names an existing file; a missing section passes,
// an entry without '|' fails.
bool localStateValid(const UpdaterFolder& folder);

// The viewer's stamped version, or "0.0.0.0" when the local state is not valid
// or the viewer carries no version.
std::string installedVersion(const UpdaterFolder& folder);

}  // namespace rurovaz::updater
