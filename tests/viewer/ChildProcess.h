#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace rurovaz::viewer::test {

// A program started by a test, with its own environment (and optionally its
// standard output in a file); waited for with a
// bounded poll and, if still running when the test ends, ended by its pid.
class ChildProcess {
public:
    ChildProcess(const std::string& program, const std::map<std::string, std::string>& environment,
                 const std::vector<std::string>& arguments = {}, const std::string& outputPath = {}) {
        std::map<std::string, std::string> merged;
        for (char** entry = environ; *entry != nullptr; ++entry) {
            const std::string item = *entry;
            const size_t equals = item.find('=');
            merged[item.substr(0, equals)] = equals == std::string::npos ? "" : item.substr(equals + 1);
        }
        for (const auto& [key, value] : environment) {
            merged[key] = value;
        }
        std::vector<std::string> items;
        for (const auto& [key, value] : merged) {
            items.push_back(key + "=" + value);
        }
        std::vector<char*> envp;
        for (std::string& item : items) {
            envp.push_back(item.data());
        }
        envp.push_back(nullptr);
        std::vector<std::string> words{program};
        words.insert(words.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& word : words) {
            argv.push_back(word.data());
        }
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init(&actions);
        if (!outputPath.empty()) {
            ::posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputPath.c_str(),
                                               O_WRONLY | O_CREAT | O_TRUNC, 0600);
        }
        if (::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) {
            pid_ = -1;
        }
        ::posix_spawn_file_actions_destroy(&actions);
    }

    // Asks the program to end (SIGTERM), as a service stand-in is stopped.
    void terminate() {
        if (pid_ > 0 && !exitCode_) {
            ::kill(pid_, SIGTERM);
        }
    }

    ~ChildProcess() {
        if (pid_ > 0 && !exitCode_) {
            ::kill(pid_, SIGKILL);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
    }

    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return pid_ > 0; }

    // The exit code once the program has ended; nothing if it is still running after `limit`.
    std::optional<int> waitExit(std::chrono::milliseconds limit = std::chrono::seconds(20)) {
        const auto giveUp = std::chrono::steady_clock::now() + limit;
        while (!exitCode_ && pid_ > 0) {
            int status = 0;
            const pid_t done = ::waitpid(pid_, &status, WNOHANG);
            if (done == pid_) {
                exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                break;
            }
            if (std::chrono::steady_clock::now() >= giveUp) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return exitCode_;
    }

private:
    pid_t pid_ = -1;
    std::optional<int> exitCode_;
};

// Bounded poll (real time) until `ready` holds; false when the limit passed first.
template <typename Ready>
bool pollUntil(Ready ready, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    const auto giveUp = std::chrono::steady_clock::now() + limit;
    while (!ready()) {
        if (std::chrono::steady_clock::now() >= giveUp) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

}  // namespace rurovaz::viewer::test
