#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace rurovaz::test {

struct ChildOptions {
    std::vector<std::string> arguments{};
    // Set on top of the test's own environment.
    std::map<std::string, std::string> environment{};
    // Standard output into this file (created or emptied) when set.
    std::filesystem::path outputFile{};
    // Standard input and output through pipes, for readLine() and writeLine().
    bool pipes = false;
    // Standard input alone through a pipe, for writeLine(); the output goes where outputFile sends it.
    bool inputPipe = false;
    // Standard error goes where standard output goes.
    bool errorsWithOutput = false;
    // The child drops to this user and group before it starts.
    std::optional<uid_t> user{};
    // The child is killed when the test process ends, however it ends (a test that ctest kills at its time-out
    // never runs its destructors).
    bool endsWithTest = false;
    // The child enters this network namespace (a file such as /run/netns/NAME) before it starts.
    std::filesystem::path networkNamespace{};

    // A helper that talks line by line: input and output, errors included, through pipes.
    static ChildOptions piped(std::vector<std::string> arguments, std::optional<uid_t> user = std::nullopt) {
        return {.arguments = std::move(arguments), .pipes = true, .errorsWithOutput = true, .user = user};
    }
};

// A program started by a test. Whatever still runs when the object goes is
// killed by its pid and waited for.
class ChildProcess {
public:
    // A bare program name is taken from the program folder (where the test
    // binaries are). Throws std::runtime_error when the process cannot be made;
    // a program that cannot be executed ends at once with exit code 127.
    ChildProcess(const std::filesystem::path& program, ChildOptions options);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }

    // The next line of the output pipe; throws when the child ends its output or
    // says nothing for a long time (a generous limit, so only a real hang reaches it).
    std::string readLine();
    // Reads lines until one equals `line`; throws like readLine() when it never
    // comes. Returns the lines read before it.
    std::vector<std::string> readUntil(const std::string& line);
    void writeLine(const std::string& line);
    // Ends the child's standard input, as the end of a piped file does.
    void closeInput();

    // The exit code (128 + signal when a signal ended it) once the child has
    // ended; nothing if it still runs after `limit`.
    std::optional<int> waitExit(std::chrono::milliseconds limit = std::chrono::seconds(20));
    // Asks the child to end (SIGTERM); waitExit() tells how it ended.
    void terminate();
    // Kills the child at once (it gets no chance to clean up) and waits for it.
    void kill();

private:
    std::string name_;
    pid_t pid_ = -1;
    std::optional<int> exitCode_;
    int output_ = -1;
    int input_ = -1;
    std::string pending_;
};

}  // namespace rurovaz::test
