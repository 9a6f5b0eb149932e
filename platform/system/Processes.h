#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

namespace rurovaz::platform {

struct ProcessEntry {
    pid_t pid = 0;
    std::string imageName;  // the executable's file name, such as "Veskor"
};

// The running processes of the current user (by effective uid), from /proc.
// Processes whose executable cannot be read (ended but not yet reaped,
// kernel threads) are left out.
std::vector<ProcessEntry> listProcesses();

// Whether a process image name is the program named as on Windows: a
// trailing ".exe" is dropped on both sides and ASCII letters compare without case.
bool imageNameMatches(std::string_view imageName, std::string_view programName);

// Which of the processes whose image name matches a termination ends: all of
// them, or only the first in the order of listProcesses().
enum class MatchingProcesses { Every, FirstOnly };

// Ends the processes of the current user whose image name matches
// `programName` (e.g. "Veskor.exe"), never the calling process itself. Ending
// is immediate (SIGKILL), as a forced termination is on Windows. Returns how
// many processes were signalled.
int terminateProcessesByImageName(std::string_view programName, MatchingProcesses which = MatchingProcesses::Every);

// Ends one process at once (SIGKILL), as a forced termination does on Windows;
// the errno when it could not be signalled, 0 when it was.
int terminateProcess(pid_t pid);

}  // namespace rurovaz::platform
