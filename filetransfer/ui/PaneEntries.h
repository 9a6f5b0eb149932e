#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <QString>

// What a pane shows of one folder: the entries of a listing text (the same
// form for the local disk and the peer), their displayed size and date, and
// how a pane writes the paths of its folders.
namespace rurovaz::tobrel {

struct PaneEntry {
    std::string name;
    bool isFolder = false;
    int64_t size = 0;
    uint32_t dosTime = 0;
};

// More entries than this are not shown; the user is warned instead.
inline constexpr size_t kMaxListedEntries = 5000;

// "name|dir|0|time*name|file|size|time*..."; the text "0" is an empty folder.
// Entries that are not of this form, or whose name is no plain name (see
// isPlainName), are left out with a log line.
std::vector<PaneEntry> parseListing(const std::string& text);

// A name that stays inside its folder: not empty, not "." or "..", without a
// separator or a NUL. Names from a peer and names typed by the user must be.
bool isPlainName(const std::string& name);

// Size in MB with two decimals for a file; empty for a folder.
QString sizeText(const PaneEntry& entry);
// A DOS date-time in the user's short date and time format.
QString dateText(uint32_t dosTime);

// A child of `parent`, written with the separator `parent` uses (a backslash
// for a peer's "C:\..." path, else a slash).
std::string childPath(const std::string& parent, const std::string& name);
// The folder part of a path written with either separator ("" when there is none).
std::string folderOf(const std::string& path);
// The parts of a path between separators (a leading "/" is the part "/").
std::vector<std::string> pathParts(const std::string& path);

// The new-folder name: "FOLDER_" and the user's date and time with every ":" (and
// every path separator) made "-".
QString newFolderName(const QString& localizedNow);

}  // namespace rurovaz::tobrel
