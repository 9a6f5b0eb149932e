/*
 * Parses and checks update lists, and judges the local installation by the same list format.
 * UpdateList::loadFile bounds the file's size, then UpdateList::read turns one version's section
 * into UpdateFile entries and throws at the first bad key. localStateValid walks the local list in
 * the same way but answers false instead of throwing for a bad entry, and installedVersion trusts
 * the viewer's version only after that check.
 */
#include "updater/engine/UpdateList.h"

#include <cctype>

#include "common/core/FileVersion.h"
#include "common/core/Log.h"
#include "common/core/StringStorage.h"
#include "common/text/ParseInteger.h"

namespace rurovaz::updater {
namespace {

constexpr size_t kSha256HexLength = 64;

// The prefix "SHA" with index 3 gives "SHA3".
std::string entryKey(const char* prefix, int64_t index) {
    return StringStorage::format("%s%lld", prefix, static_cast<long long>(index)).str();
}

// Upper case is refused because the digest is later compared as text with that of fileSha256,
// which writes lower case.
bool isLowerHex(std::string_view text) {
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return true;
}

// A negative number has to be refused before the cast, which would turn it into a huge unsigned
// size.
uint64_t readSize(std::string_view text, const std::string& key) {
    const auto size = parseInteger(text);
    if (!size || *size < 0 || static_cast<uint64_t>(*size) > UpdateList::kMaxFileSize) {
        throw UpdateListError("update list: " + key + " has no valid size: " + std::string(text));
    }
    return static_cast<uint64_t>(*size);
}

}  // namespace

bool isSafeRelativeName(std::string_view name) {
    if (name.empty() || name.front() == '/' || name.find('\\') != std::string_view::npos ||
        name.find('\0') != std::string_view::npos) {
        return false;
    }
    size_t start = 0;
    // `<=` gives a trailing slash one more round: "a/" yields "a", then an empty part, and is
    // refused. For "a/b" start ends at 4, past the size of 3.
    while (start <= name.size()) {
        const size_t end = std::min(name.find('/', start), name.size());
        const std::string_view part = name.substr(start, end - start);
        if (part.empty() || part == "." || part == "..") {
            return false;
        }
        start = end + 1;
    }
    return true;
}

UpdateList UpdateList::read(const IniFile& ini, std::string_view version) {
    UpdateList list;
    const auto count = parseInteger(ini.read(version, "count", "0"));
    // A negative count passes: the loop below does not run, `files` stays empty and the caller
    // sees that there is nothing to install. A missing count reads as 0.
    if (!count || *count > kMaxFiles) {
        throw UpdateListError("update list: count of section " + std::string(version) + " is not valid");
    }
    list.count = *count;
    list.totalSize = readSize(ini.read(version, "totalsize", "0"), "totalsize");
    for (int64_t i = 0; i < list.count; ++i) {
        const std::string key = entryKey("F", i);
        const auto entry = ini.find(version, key);
        // A missing entry and one without a bar both end up as npos. "viewer|2048" gives the name
        // "viewer" and the size 2048.
        const size_t bar = entry ? entry->find('|') : std::string::npos;
        if (bar == std::string::npos) {
            throw UpdateListError("update list: " + key + " is missing or has no '|'");
        }
        UpdateFile file;
        file.name = entry->substr(0, bar);
        if (!isSafeRelativeName(file.name)) {
            throw UpdateListError("update list: " + key + " names a file outside the program folder: " + file.name);
        }
        file.size = readSize(std::string_view(*entry).substr(bar + 1), key);
        const std::string digestKey = entryKey("SHA", i);
        // Without a digest sha256 stays unset and the download is checked by size only; a
        // malformed one fails the whole list.
        if (auto digest = ini.find(version, digestKey)) {
            if (digest->size() != kSha256HexLength || !isLowerHex(*digest)) {
                throw UpdateListError("update list: " + digestKey + " is not a SHA-256 in hexadecimal");
            }
            file.sha256 = std::move(*digest);
        }
        list.files.push_back(std::move(file));
    }
    return list;
}

IniFile UpdateList::loadFile(const std::filesystem::path& file) {
    std::error_code error;
    const uintmax_t size = std::filesystem::file_size(file, error);
    // When the size cannot be read, reporting the failure is left to IniFile::load.
    if (!error && size > kMaxListBytes) {
        throw UpdateListError("update list " + file.string() + " has " + std::to_string(size) +
                              " bytes, more than the " + std::to_string(kMaxListBytes) + " bytes a list may have");
    }
    return IniFile::load(file);
}

bool localStateValid(const UpdaterFolder& folder) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(folder.updateList(), error)) {
        return false;
    }
    IniFile ini;
    try {
        ini = UpdateList::loadFile(folder.updateList());
    } catch (const Exception& e) {
        Log::write("local update list not readable: %s", e.what());
        return false;
    }
    // A count above the bound is cut to it here, where UpdateList::read refuses it.
    const int64_t count = std::min(ini.readInt(kNoVersion, "count", 0), UpdateList::kMaxFiles);
    for (int64_t i = 0; i < count; ++i) {
        const std::string entry = ini.read(kNoVersion, entryKey("F", i), "");
        const size_t bar = entry.find('|');
        if (bar == std::string::npos) {
            return false;
        }
        const std::string name = entry.substr(0, bar);
        // The name is checked first, so a path that leaves the program folder is not looked up.
        if (!isSafeRelativeName(name) || !std::filesystem::exists(folder.path() / name, error)) {
            return false;
        }
    }
    return true;
}

std::string installedVersion(const UpdaterFolder& folder) {
    if (!localStateValid(folder)) {
        return std::string(kNoVersion);
    }
    return readFileVersion(folder.viewerFile()).value_or(std::string(kNoVersion));
}

}  // namespace rurovaz::updater
