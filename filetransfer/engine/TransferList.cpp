/*
 * Expands pending entry texts into transfer items and adds up their bytes. Each entry is parsed
 * first; its mode then decides whether the path is looked up on disk and, for a folder, walked
 * recursively, or taken as an append with its offset. Folders are counted in one pass at the end,
 * since items are added both here and in the walk.
 */
#include "filetransfer/engine/TransferList.h"

#include "common/core/Log.h"
#include "common/text/ParseInteger.h"
#include "filetransfer/engine/PeerPaths.h"
#include "filetransfer/engine/TextList.h"
#include "platform/files/FileSystem.h"

namespace rurovaz::tobrel {

namespace {

// Adds what lies below the folder, not the folder itself, which the caller lists. A folder that
// cannot be read adds nothing and does not stop the transfer.
void walkFolder(const std::string& folder, TransferList& list) {
    const auto names = platform::folderEntries(localPath(folder));
    if (!names) {
        return;
    }
    for (const std::string& name : *names) {
        const std::string path = folder + "/" + name;
        const auto status = platform::fileStatus(localPath(path));
        if (!status) {
            Log::write("cannot read %s; left out of the transfer", path.c_str());
            continue;
        }
        if (status->kind == platform::FileKind::Folder) {
            list.items.push_back({path, std::string(kModeFolder), {}});
            walkFolder(path, list);
        } else {
            list.items.push_back({path, std::string(kModeNormal), {}});
            list.totalBytes += status->size;
        }
    }
}

}  // namespace

// "/data/a*APPEND*100" gives the path "/data/a", mode APPEND and offset "100". Missing parts stay
// empty, and an entry without a mode is later left out by buildTransferList.
Entry parseEntry(std::string_view text) {
    const std::vector<std::string> parts = splitList(text, '*');
    Entry entry;
    if (!parts.empty()) {
        entry.path = parts[0];
    }
    if (parts.size() > 1) {
        entry.mode = parts[1];
    }
    if (parts.size() > 2) {
        entry.offset = parts[2];
    }
    return entry;
}

// Folders and other kinds that are not plain files also count as 0.
int64_t localFileSize(const std::string& path) {
    const auto status = platform::fileStatus(localPath(path));
    return status && status->kind == platform::FileKind::File ? status->size : 0;
}

TransferList buildTransferList(const std::vector<std::string>& entries, AppendTotal appendTotal) {
    TransferList list;
    for (const std::string& text : entries) {
        const Entry entry = parseEntry(text);
        if (entry.mode == kModeNormal || entry.mode == kModeOverwrite) {
            const std::string path = withoutTrailingSeparator(entry.path);
            const auto status = platform::fileStatus(localPath(path));
            if (status && status->kind != platform::FileKind::Folder) {
                list.items.push_back({path, entry.mode, {}});
                list.totalBytes += status->size;
            } else {
                walkFolder(path, list);
                list.items.push_back({path, std::string(kModeFolder), {}});
            }
        } else if (entry.mode == kModeAppend) {
            list.items.push_back({entry.path, std::string(kModeAppend), entry.offset});
            const int64_t size = localFileSize(entry.path);
            // For a file of 1000 bytes and offset 400, WholeFile adds 1000 and Remainder 600. An
            // offset that is no number counts as 0.
            const int64_t offset = parseInteger(entry.offset).value_or(0);
            list.totalBytes += appendTotal == AppendTotal::WholeFile ? size : size - offset;
        } else {
            Log::write("entry %s has no known mode; left out", text.c_str());
        }
    }
    // fileCount() is derived from this number, so it holds only once the list is complete.
    for (const TransferItem& item : list.items) {
        list.folderCount += item.isFolder() ? 1 : 0;
    }
    return list;
}

}  // namespace rurovaz::tobrel
