/*
 * Starts a program with fork and execve, talks to it line by line through pipes and collects its
 * exit code. The constructor prepares arguments, environment and descriptors in the parent; the
 * child then rearranges its own descriptors and rights before it runs the program. Output read
 * from the pipe gathers in pending_, from which readLine() cuts whole lines. exitCode_ stays empty
 * until waitExit() or kill() has reaped the child, and that decides whether pid_ may still be
 * signalled or waited for.
 */
#include "tests/support/ChildProcess.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include "platform/system/ProgramFolder.h"
#include "tests/support/Eventually.h"

extern char** environ;

namespace rurovaz::test {
namespace {

// Only a hung child takes this long to say its next line.
constexpr int kLineLimitMs = 30000;

std::vector<std::string> mergedEnvironment(const std::map<std::string, std::string>& overrides) {
    std::map<std::string, std::string> variables;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text(*entry);
        const size_t equals = text.find('=');
        variables[text.substr(0, equals)] = equals == std::string::npos ? "" : text.substr(equals + 1);
    }
    for (const auto& [name, value] : overrides) {
        variables[name] = value;
    }
    std::vector<std::string> items;
    for (const auto& [name, value] : variables) {
        items.push_back(name + "=" + value);
    }
    return items;
}

// The pointers lead into the given strings, so these must outlive the result and stay unchanged
// while it is in use; execve needs the closing null pointer.
std::vector<char*> pointersTo(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& text : texts) {
        pointers.push_back(text.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

// For the status of a child that has ended: exit(3) gives 3, SIGKILL (9) gives 137.
int exitCodeOf(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }

}  // namespace

ChildProcess::ChildProcess(const std::filesystem::path& program, ChildOptions options)
    : name_(program.filename().string()) {
    // A child that died must fail the test with an error, not kill it on the next write.
    ::signal(SIGPIPE, SIG_IGN);
    const std::string path = (program.has_parent_path() ? program : platform::programFolder() / program).string();
    std::vector<std::string> words{path};
    words.insert(words.end(), options.arguments.begin(), options.arguments.end());
    std::vector<std::string> environment = mergedEnvironment(options.environment);
    // Everything the child needs is made before the fork: after it, only
    // async-signal-safe calls.
    const std::vector<char*> argv = pointersTo(words);
    const std::vector<char*> envp = pointersTo(environment);
    const std::string outputFile = options.outputFile.string();

    int network = -1;
    if (!options.networkNamespace.empty()) {
        network = ::open(options.networkNamespace.c_str(), O_RDONLY | O_CLOEXEC);
        if (network < 0) {
            throw std::runtime_error("cannot open the network namespace " + options.networkNamespace.string());
        }
    }
    int toChild[2] = {-1, -1};
    int fromChild[2] = {-1, -1};
    const bool inputPipe = options.pipes || options.inputPipe;
    // Close-on-exec keeps the raw pipe ends out of the program, while the copies that dup2 makes
    // on the standard descriptors lack the flag and survive. A child that held the writing end of
    // its own input would never see that input end.
    if ((inputPipe && ::pipe2(toChild, O_CLOEXEC) != 0) || (options.pipes && ::pipe2(fromChild, O_CLOEXEC) != 0)) {
        throw std::runtime_error("pipe2 failed for " + name_);
    }
    // Taken before the fork so the child can compare: a different getppid() means the parent is
    // already gone and no death signal would come.
    const pid_t parent = ::getpid();
    pid_ = ::fork();
    if (pid_ < 0) {
        throw std::runtime_error("fork failed for " + name_);
    }
    if (pid_ == 0) {
        // The parent may have gone before the child asked to follow it.
        if (options.endsWithTest && (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent)) {
            ::_exit(126);
        }
        // Comes before the change of user, because setns needs privileges that the new user may
        // lack.
        if (network >= 0 && ::setns(network, CLONE_NEWNET) != 0) {
            ::_exit(126);
        }
        if (inputPipe) {
            ::dup2(toChild[0], STDIN_FILENO);
        }
        if (options.pipes) {
            ::dup2(fromChild[1], STDOUT_FILENO);
        } else if (!outputFile.empty()) {
            const int file = ::open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            if (file < 0 || ::dup2(file, STDOUT_FILENO) < 0) {
                ::_exit(126);
            }
        }
        // Has to follow the redirection of standard output, since dup2 copies where it points at
        // that moment.
        if (options.errorsWithOutput) {
            ::dup2(STDOUT_FILENO, STDERR_FILENO);
        }
        // The user changes last: once privileges are dropped, the process may no longer change its
        // groups.
        if (options.user &&
            (::setgroups(0, nullptr) != 0 || ::setgid(*options.user) != 0 || ::setuid(*options.user) != 0)) {
            ::_exit(126);
        }
        ::execve(path.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
    if (network >= 0) {
        ::close(network);
    }
    if (inputPipe) {
        ::close(toChild[0]);
        input_ = toChild[1];
    }
    // If the parent kept the writing end open, read() would never report the end of the child's
    // output.
    if (options.pipes) {
        ::close(fromChild[1]);
        output_ = fromChild[0];
    }
}

ChildProcess::~ChildProcess() {
    kill();
    if (input_ >= 0) {
        ::close(input_);
    }
    if (output_ >= 0) {
        ::close(output_);
    }
}

std::string ChildProcess::readLine() {
    if (output_ < 0) {
        throw std::logic_error(name_ + " was started without pipes");
    }
    for (;;) {
        // One read may bring several lines or part of one: after "a\nb" the call returns a, and b
        // waits in pending_ for the next call.
        const size_t end = pending_.find('\n');
        if (end != std::string::npos) {
            std::string line = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            return line;
        }
        pollfd entry{output_, POLLIN, 0};
        const int ready = ::poll(&entry, 1, kLineLimitMs);
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            throw std::runtime_error(name_ + " said nothing more; it has output so far: " + pending_);
        }
        char buffer[4096];
        const ssize_t size = ::read(output_, buffer, sizeof(buffer));
        if (size <= 0) {
            throw std::runtime_error(name_ + " ended its output; unfinished line: " + pending_);
        }
        pending_.append(buffer, static_cast<size_t>(size));
    }
}

std::vector<std::string> ChildProcess::readUntil(const std::string& line) {
    std::vector<std::string> before;
    for (std::string next = readLine(); next != line; next = readLine()) {
        before.push_back(std::move(next));
    }
    return before;
}

void ChildProcess::closeInput() {
    if (input_ >= 0) {
        ::close(input_);
        input_ = -1;
    }
}

void ChildProcess::writeLine(const std::string& line) {
    const std::string text = line + "\n";
    // A short write counts as a failure too, as the rest of the line is not sent again.
    if (input_ < 0 || ::write(input_, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
        throw std::runtime_error("cannot write to " + name_);
    }
}

std::optional<int> ChildProcess::waitExit(std::chrono::milliseconds limit) {
    // A reaped child cannot be waited for again and its pid may be reused, so a known exit code is
    // returned at once.
    if (pid_ > 0 && !exitCode_) {
        eventually(
            [this] {
                int status = 0;
                if (::waitpid(pid_, &status, WNOHANG) != pid_) {
                    return false;
                }
                exitCode_ = exitCodeOf(status);
                return true;
            },
            limit);
    }
    return exitCode_;
}

void ChildProcess::terminate() {
    if (pid_ > 0 && !exitCode_) {
        ::kill(pid_, SIGTERM);
    }
}

void ChildProcess::kill() {
    if (pid_ > 0 && !exitCode_) {
        ::kill(pid_, SIGKILL);
        int status = 0;
        // The blocking wait reaps the child, so it leaves no zombie and later calls find exitCode_
        // set.
        if (::waitpid(pid_, &status, 0) == pid_) {
            exitCode_ = exitCodeOf(status);
        }
    }
}

}  // namespace rurovaz::test
