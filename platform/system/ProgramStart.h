#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/core/Exception.h"

namespace rurovaz::platform {

// Program files are named as on Windows ("Tobrel.exe"); on POSIX the file has
// no extension, so a trailing ".exe" (any case) is dropped: "Tobrel".
std::string posixProgramName(std::string_view programName);

// A program could not be started; carries the program's path and the errno.
class ProgramStartError : public SystemError {
public:
    enum class Reason { Missing, NotExecutable, Failed };

    ProgramStartError(std::filesystem::path program, int errorNumber);

    const std::filesystem::path& program() const { return program_; }
    Reason reason() const;

private:
    std::filesystem::path program_;
};

// Whether the program's window is to be shown; POSIX has no such start flag,
// so the value is accepted and ignored there.
enum class WindowShow { Normal, Hidden };

// Starts a program that lies in the program folder, by its file name
// ("Veskor.exe" or "Veskor"), and returns its pid without waiting for it.
// The child gets only the standard input, output and error of this process:
// every other descriptor is closed in the child, and signal dispositions and
// the signal mask are reset to the defaults.
//
// The child is reaped by a small detached thread that waits for that one pid,
// so it never stays a zombie and no process-wide SIGCHLD policy is imposed
// (waitpid on other children keeps working). The price is that the caller
// cannot wait for the child itself.
//
// Throws ProgramStartError (missing file, not executable, name with a folder part).
pid_t startProgram(std::string_view programName, const std::vector<std::string>& arguments,
                   WindowShow show = WindowShow::Normal);

// The same for a program in another folder (the viewer's modules lie in the viewer's folder, which tests choose).
pid_t startProgramFrom(const std::filesystem::path& folder, std::string_view programName,
                       const std::vector<std::string>& arguments, WindowShow show = WindowShow::Normal);

// The same with the arguments as one Windows-style command-line text (see splitCommandLine).
pid_t startProgramWithCommandLine(std::string_view programName, std::string_view commandLine,
                                  WindowShow show = WindowShow::Normal);

}  // namespace rurovaz::platform
