/*
 * Runs a helper program as a child process and talks to it in lines over two pipes. The
 * constructor forks and starts the program, readLine() cuts the child's output into lines and
 * keeps the rest in pending_, and readUntil() builds on it. kill() and terminate() both wait for
 * the child and then clear pid_, so a later call, such as the one in the destructor, does nothing.
 */
#include "tests/platform/ipc/PeerProcess.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include "platform/system/ProgramFolder.h"

namespace rurovaz::test {
namespace {

// Only a hung child takes this long to say its next line.
constexpr int kLineLimitMs = 30000;

}  // namespace

PeerProcess::PeerProcess(const std::vector<std::string>& arguments, std::optional<uid_t> user,
                         const std::string& programName) {
    // A child that died must fail the test with an error, not kill it on the next write.
    ::signal(SIGPIPE, SIG_IGN);
    // The path and argv are built before the fork because allocating memory is not allowed in the
    // child. argv only points into these strings, which live until the exec.
    const std::string program = (platform::programFolder() / programName).string();
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);

    int toChild[2];
    int fromChild[2];
    // O_CLOEXEC closes the pipe ends at the exec, while the copies made by dup2() stay open.
    // Otherwise the child would hold the write end of its own stdin and could not see it end.
    if (::pipe2(toChild, O_CLOEXEC) != 0 || ::pipe2(fromChild, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe2 failed");
    }
    pid_ = ::fork();
    if (pid_ < 0) {
        throw std::runtime_error("fork failed");
    }
    if (pid_ == 0) {
        // Only async-signal-safe calls between fork and exec.
        ::dup2(toChild[0], STDIN_FILENO);
        ::dup2(fromChild[1], STDOUT_FILENO);
        ::dup2(fromChild[1], STDERR_FILENO);
        // Groups must change first, because after setuid() the child no longer has the right to do
        // so. The user's number also serves as the group's.
        if (user && (::setgroups(0, nullptr) != 0 || ::setgid(*user) != 0 || ::setuid(*user) != 0)) {
            ::_exit(126);
        }
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(toChild[0]);
    ::close(fromChild[1]);
    input_ = toChild[1];
    // The parent has closed its copy of the write end, so the child's exit shows up here as end of
    // file.
    output_ = fromChild[0];
}

PeerProcess::~PeerProcess() {
    kill();
    ::close(input_);
    ::close(output_);
}

std::string PeerProcess::readLine() {
    for (;;) {
        // One read may bring several lines: from "ready\ncli" this returns "ready" and keeps "cli"
        // for the next call.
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
        // 0 means the time ran out. The limit starts anew with each poll, so it bounds silence,
        // not the whole line.
        if (ready <= 0) {
            throw std::runtime_error("ipc_peer said nothing more; it has output so far: " + pending_);
        }
        char buffer[4096];
        const ssize_t size = ::read(output_, buffer, sizeof(buffer));
        // A last line without a newline is not returned; it appears only in the error text.
        if (size <= 0) {
            throw std::runtime_error("ipc_peer ended its output; unfinished line: " + pending_);
        }
        pending_.append(buffer, static_cast<size_t>(size));
    }
}

std::vector<std::string> PeerProcess::readUntil(const std::string& line) {
    std::vector<std::string> before;
    for (std::string next = readLine(); next != line; next = readLine()) {
        before.push_back(std::move(next));
    }
    return before;
}

void PeerProcess::writeLine(const std::string& line) {
    const std::string text = line + "\n";
    // A partial write counts as a failure too, so a line is either written whole or reported.
    if (::write(input_, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
        throw std::runtime_error("cannot write to ipc_peer");
    }
}

void PeerProcess::kill() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        // Once waited for, the pid may be given to another process and must not be signalled
        // again.
        pid_ = -1;
    }
}

int PeerProcess::terminate() {
    // Stays -1 if the child was already waited for; otherwise it becomes the raw status that
    // WIFEXITED and its relatives decode.
    int status = -1;
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
    }
    return status;
}

}  // namespace rurovaz::test
