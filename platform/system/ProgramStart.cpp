/*
 * Starts other programs with posix_spawn and does not wait for them. startProgramWithCommandLine()
 * splits its text and calls startProgram(), which adds the program folder and calls
 * startProgramFrom(), where the work is done: check the name, build argv, spawn, hand the pid to a
 * reaping thread. A refused name or a failed spawn surfaces as ProgramStartError, whose reason()
 * sorts the errno into a few cases.
 */
#include "platform/system/ProgramStart.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <system_error>
#include <thread>

#include "common/core/Log.h"
#include "platform/system/CommandLine.h"
#include "platform/system/ProgramFolder.h"

extern char** environ;

namespace rurovaz::platform {
namespace {

bool endsWithExe(std::string_view name) {
    constexpr std::string_view extension = ".exe";
    // A name that is just ".exe" is left whole, so dropping the extension never empties a name.
    if (name.size() <= extension.size()) {
        return false;
    }
    const std::string_view tail = name.substr(name.size() - extension.size());
    for (size_t i = 0; i < extension.size(); ++i) {
        const char c = tail[i];
        const char lowered = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        if (lowered != extension[i]) {
            return false;
        }
    }
    return true;
}

std::string describe(const std::filesystem::path& program, int errorNumber) {
    return "cannot start " + program.string() + ": " + std::strerror(errorNumber);
}

// Owns the spawn attributes: no inherited descriptors beyond 0-2, default
// signal handling and an empty signal mask in the child.
class SpawnSetup {
public:
    SpawnSetup() {
        ::posix_spawn_file_actions_init(&actions_);
        ::posix_spawn_file_actions_addclosefrom_np(&actions_, STDERR_FILENO + 1);
        ::posix_spawnattr_init(&attributes_);
        sigset_t signals;
        sigemptyset(&signals);
        ::posix_spawnattr_setsigmask(&attributes_, &signals);
        // The set can be reused because the mask call above copied it. Here it names the signals
        // to put back to default; without the flags set below both settings would be ignored.
        sigfillset(&signals);
        ::posix_spawnattr_setsigdefault(&attributes_, &signals);
        ::posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    }
    ~SpawnSetup() {
        ::posix_spawnattr_destroy(&attributes_);
        ::posix_spawn_file_actions_destroy(&actions_);
    }
    // A copy would destroy the same attributes twice.
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    const posix_spawn_file_actions_t* actions() const { return &actions_; }
    const posix_spawnattr_t* attributes() const { return &attributes_; }

private:
    posix_spawn_file_actions_t actions_;
    posix_spawnattr_t attributes_;
};

// waitpid is repeated when a signal interrupts it. A thread that cannot be created is only logged,
// since the child already runs and the start has succeeded.
void reapWhenEnded(pid_t pid) {
    try {
        std::thread([pid] {
            int status = 0;
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    } catch (const std::system_error& error) {
        Log::write("cannot start a thread to reap process %d: %s", static_cast<int>(pid), error.what());
    }
}

}  // namespace

std::string posixProgramName(std::string_view programName) {
    if (endsWithExe(programName)) {
        programName.remove_suffix(4);
    }
    return std::string(programName);
}

// The base class is initialised first, so describe() reads the path before it is moved into
// program_.
ProgramStartError::ProgramStartError(std::filesystem::path program, int errorNumber)
    : SystemError(describe(program, errorNumber), errorNumber), program_(std::move(program)) {}

ProgramStartError::Reason ProgramStartError::reason() const {
    // The EINVAL of a refused name falls under Failed.
    switch (errorNumber()) {
        case ENOENT:
        case ENOTDIR:
            return Reason::Missing;
        case EACCES:
        case ENOEXEC:
        case EPERM:
            return Reason::NotExecutable;
        default:
            return Reason::Failed;
    }
}

pid_t startProgram(std::string_view programName, const std::vector<std::string>& arguments, WindowShow show) {
    return startProgramFrom(programFolder(), programName, arguments, show);
}

pid_t startProgramFrom(const std::filesystem::path& folder, std::string_view programName,
                       const std::vector<std::string>& arguments, WindowShow) {
    const std::string fileName = posixProgramName(programName);
    const std::filesystem::path program = folder / fileName;
    // Checked after the extension is gone, so "..exe", which becomes ".", is refused too; with a
    // '/' the path could leave `folder`.
    if (fileName.empty() || fileName == "." || fileName == ".." || fileName.find('/') != std::string::npos) {
        throw ProgramStartError(program, EINVAL);
    }

    // argv holds bare pointers, so this text and `arguments` must outlive the spawn. Two arguments
    // make four entries: path, both arguments and the closing null.
    const std::string programText = program.string();
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 2);
    argv.push_back(const_cast<char*>(programText.c_str()));
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);

    const SpawnSetup setup;
    pid_t pid = 0;
    // posix_spawn returns the error number itself and does not report through errno.
    const int result =
        ::posix_spawn(&pid, programText.c_str(), setup.actions(), setup.attributes(), argv.data(), environ);
    if (result != 0) {
        throw ProgramStartError(program, result);
    }
    reapWhenEnded(pid);
    return pid;
}

pid_t startProgramWithCommandLine(std::string_view programName, std::string_view commandLine, WindowShow show) {
    return startProgram(programName, splitCommandLine(commandLine), show);
}

}  // namespace rurovaz::platform
