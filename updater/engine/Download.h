#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "common/core/Exception.h"
#include "updater/engine/UpdateList.h"

namespace rurovaz::updater {

// A download that did not deliver exactly the file the list describes.
class DownloadError : public Exception {
public:
    using Exception::Exception;
};

// Told the bytes of the current file so far; returning false cancels it.
using DownloadProgress = std::function<bool(uint64_t fileBytes)>;

// Fetches `url` into `target` (agent "qoraDown", no proxy, fresh from the
// server). Only a 2xx answer counts, and the file appears only once its whole
// body arrived. Throws DownloadError (the failure is logged).
void downloadFile(const std::string& url, const std::filesystem::path& target, const DownloadProgress& progress = {});

// The update list into `target`. A body longer than UpdateList::kMaxListBytes
// is cut off once that shows and throws UpdateListError; other failures throw
// DownloadError.
void downloadUpdateList(const std::string& url, const std::filesystem::path& target);

// One file of an update list: the body must have the size the
// list gives (a longer one is cut off at once) and, when the list gives a
// SHA-256, that digest. A file that fails a check is removed.
void downloadListedFile(const std::string& url, const std::filesystem::path& target, const UpdateFile& file,
                        const DownloadProgress& progress);

// The SHA-256 of a file in lower-case hexadecimal. Throws SystemError.
std::string fileSha256(const std::filesystem::path& file);

}  // namespace rurovaz::updater
