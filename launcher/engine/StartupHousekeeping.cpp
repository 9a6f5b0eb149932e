/*
 * Tidies the program folder by deleting the files a list names and by putting a newer updater in
 * place. The deleting, copying and existence checks report through error codes instead of
 * exceptions, so a file that cannot be deleted or copied does not stop the caller.
 */
#include "launcher/engine/StartupHousekeeping.h"

#include <fstream>

#include "common/core/FileVersion.h"
#include "common/core/Log.h"
#include "platform/system/ProgramStart.h"

namespace rurovaz::launcher {
namespace {

constexpr const char* kUpdater = "Pivarel.exe";
constexpr const char* kUpdaterReplacement = "Pivarel_.exe";
// What the updater takes for a program without a version stamp.
constexpr const char* kMissingVersion = "0.0.0.0";

// The name is later joined to the folder, where "../x" or "/x" would lead out of it. A NUL would
// end the path early in the system call, so another name than the checked one would be used.
bool isPlainFileName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\\') == std::string::npos && name.find('\0') == std::string::npos;
}

}  // namespace

std::vector<std::string> readOldFileList(const std::filesystem::path& listFile) {
    std::vector<std::string> names;
    std::ifstream in(listFile);
    std::string line;
    while (std::getline(in, line)) {
        // getline() removes only the line feed, so a list with CRLF line ends would otherwise give
        // names that match no file.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.empty() || line.front() == '#') {
            continue;
        }
        if (!isPlainFileName(line)) {
            Log::write("old-file list: \"%s\" is not a file of the program folder; left alone", line.c_str());
            continue;
        }
        names.push_back(line);
    }
    return names;
}

int removeOldFiles(const std::filesystem::path& programFolder) {
    int removed = 0;
    for (const std::string& name : readOldFileList(programFolder / kOldFileList)) {
        const std::filesystem::path file = programFolder / name;
        std::error_code error;
        // symlink_status() looks at the entry itself, so a symbolic link is skipped and not
        // followed. Folders and missing files are skipped too, without a log line.
        if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(file, error))) {
            continue;
        }
        if (std::filesystem::remove(file, error)) {
            ++removed;
        } else {
            Log::write("old file %s not deleted: %s", file.c_str(), error.message().c_str());
        }
    }
    return removed;
}

bool replaceUpdater(const std::filesystem::path& programFolder) {
    const std::filesystem::path updater = programFolder / platform::posixProgramName(kUpdater);
    const std::filesystem::path replacement = programFolder / platform::posixProgramName(kUpdaterReplacement);
    std::error_code error;
    if (!std::filesystem::exists(updater, error) || !std::filesystem::exists(replacement, error)) {
        return false;
    }
    const std::string current = readFileVersion(updater).value_or(std::string(kMissingVersion));
    const std::string waiting = readFileVersion(replacement).value_or(std::string(kMissingVersion));
    if (!(current < waiting)) {
        return false;
    }
    std::filesystem::copy_file(replacement, updater, std::filesystem::copy_options::overwrite_existing, error);
    if (error) {
        Log::write("%s not replaced: %s", updater.c_str(), error.message().c_str());
        return false;
    }
    Log::write("updater replaced: %s over %s", waiting.c_str(), current.c_str());
    return true;
}

}  // namespace rurovaz::launcher
