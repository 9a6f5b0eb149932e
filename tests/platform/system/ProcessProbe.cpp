// A child program for the process tests. Modes:
//   record <file> [args...]   writes "inherited=N" (descriptors above 2 it was
//                             given) and then every argument, one per line; then waits
//   wait <file>               writes the file, then waits
//   terminate <file> <name>   ends every process with image name <name> and
//                             writes how many it ended
//   terminate-first <file> <name>
//                             the same for the first such process only
// Waiting children are ended by the test; should a test die first, the alarm
// ends them after a while so that none is left behind.
#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/system/Processes.h"

namespace {

int inheritedDescriptors() {
    DIR* folder = ::opendir("/proc/self/fd");
    if (folder == nullptr) {
        return -1;
    }
    int count = 0;
    while (const dirent* entry = ::readdir(folder)) {
        const int descriptor = std::atoi(entry->d_name);
        if (descriptor > STDERR_FILENO && descriptor != ::dirfd(folder)) {
            ++count;
        }
    }
    ::closedir(folder);
    return count;
}

// Written beside and renamed, so the test never reads half a file.
bool writeWhole(const std::string& path, const std::string& text) {
    const std::string temporary = path + ".tmp";
    {
        std::ofstream file(temporary, std::ios::binary);
        file << text;
        if (!file.flush()) {
            return false;
        }
    }
    return std::rename(temporary.c_str(), path.c_str()) == 0;
}

[[noreturn]] void waitToBeEnded() {
    for (;;) {
        ::pause();
    }
}

}  // namespace

int main(int argc, char** argv) {
    ::alarm(300);
    if (argc < 3) {
        return 2;
    }
    const std::string mode = argv[1];
    const std::string file = argv[2];
    if (mode == "record") {
        std::string text = "inherited=" + std::to_string(inheritedDescriptors()) + "\n";
        for (int i = 1; i < argc; ++i) {
            text += argv[i];
            text += '\n';
        }
        if (!writeWhole(file, text)) {
            return 1;
        }
        waitToBeEnded();
    }
    if (mode == "wait") {
        if (!writeWhole(file, "ready\n")) {
            return 1;
        }
        waitToBeEnded();
    }
    if ((mode == "terminate" || mode == "terminate-first") && argc == 4) {
        using rurovaz::platform::MatchingProcesses;
        const int ended = rurovaz::platform::terminateProcessesByImageName(
            argv[3], mode == "terminate" ? MatchingProcesses::Every : MatchingProcesses::FirstOnly);
        return writeWhole(file, std::to_string(ended)) ? 0 : 1;
    }
    return 2;
}
