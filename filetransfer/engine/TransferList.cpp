#include "filetransfer/engine/TransferList.h"

#include <dirent.h>
#include <sys/stat.h>

#include "common/core/Log.h"
#include "common/text/ParseInteger.h"
#include "filetransfer/engine/LocalFiles.h"
#include "filetransfer/engine/TextList.h"

namespace rurovaz::tobrel {

namespace {

void walkFolder(const std::string& folder, TransferList& list) {
    DIR* dir = ::opendir(localPath(folder).c_str());
    if (dir == nullptr) {
        return;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        const std::string path = folder + "/" + name;
        struct stat info {};
        if (::stat(localPath(path).c_str(), &info) != 0) {
            Log::write("cannot read %s; left out of the transfer", path.c_str());
            continue;
        }
        if (S_ISDIR(info.st_mode)) {
            list.items.push_back({path, std::string(kModeFolder), {}});
            walkFolder(path, list);
        } else {
            list.items.push_back({path, std::string(kModeNormal), {}});
            list.totalBytes += info.st_size;
        }
    }
    ::closedir(dir);
}

}  // namespace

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

int64_t localFileSize(const std::string& path) {
    struct stat info {};
    if (::stat(localPath(path).c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return 0;
    }
    return info.st_size;
}

TransferList buildTransferList(const std::vector<std::string>& entries, AppendTotal appendTotal) {
    TransferList list;
    for (const std::string& text : entries) {
        const Entry entry = parseEntry(text);
        if (entry.mode == kModeNormal || entry.mode == kModeOverwrite) {
            const std::string path = withoutTrailingSeparator(entry.path);
            struct stat info {};
            if (::stat(localPath(path).c_str(), &info) == 0 && !S_ISDIR(info.st_mode)) {
                list.items.push_back({path, entry.mode, {}});
                list.totalBytes += info.st_size;
            } else {
                walkFolder(path, list);
                list.items.push_back({path, std::string(kModeFolder), {}});
            }
        } else if (entry.mode == kModeAppend) {
            list.items.push_back({entry.path, std::string(kModeAppend), entry.offset});
            const int64_t size = localFileSize(entry.path);
            const int64_t offset = parseInteger(entry.offset).value_or(0);
            list.totalBytes += appendTotal == AppendTotal::WholeFile ? size : size - offset;
        } else {
            Log::write("entry %s has no known mode; left out", text.c_str());
        }
    }
    for (const TransferItem& item : list.items) {
        list.folderCount += item.isFolder() ? 1 : 0;
    }
    return list;
}

}  // namespace rurovaz::tobrel
