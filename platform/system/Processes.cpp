/*
 * Lists the user's processes by walking /proc and ends them by name or pid.
 * terminateProcessesByImageName() takes a fresh list, compares image names through
 * imageNameMatches() and sends SIGKILL to the matches. The list is a snapshot: a process may end
 * between any two steps, so a vanished one is passed over quietly and not treated as an error.
 */
#include "platform/system/Processes.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>

#include "common/core/Log.h"
#include "platform/system/ProgramStart.h"

namespace rurovaz::platform {
namespace {

// Only A to Z change, whatever the locale, so the bytes of other UTF-8 letters stay as they are.
std::string asciiLowered(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

// Picks out the process folders of /proc: "1234" passes, while "self" and "12a" fail.
bool parsePid(const std::string& name, pid_t& pid) {
    const char* end = name.data() + name.size();
    const auto [stop, error] = std::from_chars(name.data(), end, pid);
    return error == std::errc() && stop == end && pid > 0;
}

// The file name of the process's executable. The kernel adds " (deleted)"
// when the file was replaced while running, as the updater does.
bool readImageName(const std::filesystem::path& processFolder, std::string& imageName) {
    std::error_code error;
    const std::filesystem::path executable = std::filesystem::read_symlink(processFolder / "exe", error);
    if (error) {
        return false;
    }
    imageName = executable.filename().string();
    constexpr std::string_view deletedMark = " (deleted)";
    // "Veskor (deleted)" has 16 characters; taking off 10 leaves "Veskor".
    if (imageName.ends_with(deletedMark)) {
        imageName.resize(imageName.size() - deletedMark.size());
    }
    return !imageName.empty();
}

}  // namespace

std::vector<ProcessEntry> listProcesses() {
    std::vector<ProcessEntry> processes;
    const uid_t user = ::geteuid();
    std::error_code error;
    // With the error_code forms a failure ends the loop without an exception, and the entries
    // found so far are still returned.
    for (std::filesystem::directory_iterator it("/proc", error), end; !error && it != end; it.increment(error)) {
        ProcessEntry entry;
        if (!parsePid(it->path().filename().string(), entry.pid)) {
            continue;
        }
        struct stat status {};
        if (::stat(it->path().c_str(), &status) != 0 || status.st_uid != user) {
            continue;  // ended meanwhile, or another user's
        }
        if (readImageName(it->path(), entry.imageName)) {
            processes.push_back(std::move(entry));
        }
    }
    if (error) {
        Log::write("cannot list /proc: %s", error.message().c_str());
    }
    return processes;
}

bool imageNameMatches(std::string_view imageName, std::string_view programName) {
    return asciiLowered(posixProgramName(imageName)) == asciiLowered(posixProgramName(programName));
}

int terminateProcessesByImageName(std::string_view programName, MatchingProcesses which) {
    const pid_t self = ::getpid();
    int ended = 0;
    for (const ProcessEntry& process : listProcesses()) {
        if (process.pid == self || !imageNameMatches(process.imageName, programName)) {
            continue;
        }
        // ESRCH means the process ended by itself since the listing, so it is neither counted nor
        // logged.
        if (::kill(process.pid, SIGKILL) == 0) {
            ++ended;
        } else if (errno != ESRCH) {
            Log::write("cannot end process %d (%s): %s", static_cast<int>(process.pid), process.imageName.c_str(),
                       std::strerror(errno));
        }
        // Stops after the first match even if it could not be signalled, so the result is then 0
        // or 1.
        if (which == MatchingProcesses::FirstOnly) {
            break;
        }
    }
    return ended;
}

int terminateProcess(pid_t pid) { return ::kill(pid, SIGKILL) == 0 ? 0 : errno; }

}  // namespace rurovaz::platform
