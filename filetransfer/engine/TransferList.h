#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// What the side that holds the files announces: the pending entries expanded
// into items, folders walked depth first with their contents before themselves.
namespace rurovaz::tobrel {

inline constexpr std::string_view kModeFolder = "FOLDER";
inline constexpr std::string_view kModeNormal = "NORMAL";
inline constexpr std::string_view kModeOverwrite = "OVERWRITE";
inline constexpr std::string_view kModeAppend = "APPEND";

struct TransferItem {
    std::string path;
    std::string mode;          // FOLDER, NORMAL, OVERWRITE or APPEND
    std::string appendOffset;  // the entry's offset text for APPEND

    bool isFolder() const { return mode == kModeFolder; }
    bool isAppend() const { return mode == kModeAppend; }
};

struct TransferList {
    std::vector<TransferItem> items;
    int64_t folderCount = 0;
    int64_t totalBytes = 0;

    int64_t fileCount() const { return static_cast<int64_t>(items.size()) - folderCount; }
};

// What an APPEND entry adds to the total: the file's whole size (a download's
// serving side) or its size less the entry's number (an upload's asking side).
enum class AppendTotal { WholeFile, Remainder };

// One pending entry: the full path, then "*NORMAL", "*OVERWRITE" or "*APPEND*<size>".
struct Entry {
    std::string path;
    std::string mode;
    std::string offset;
};
Entry parseEntry(std::string_view text);

// Paths are local: a backslash written by the peer counts as a separator.
TransferList buildTransferList(const std::vector<std::string>& entries, AppendTotal appendTotal);

// Size of a local file, 0 when it does not exist.
int64_t localFileSize(const std::string& path);

}  // namespace rurovaz::tobrel
