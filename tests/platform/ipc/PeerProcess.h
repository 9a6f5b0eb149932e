#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace rurovaz::test {

// A program of the program folder (the ipc_peer helper unless told otherwise),
// started as a child process. Its stdout and stderr come back through one pipe,
// read line by line; its stdin takes lines. The child is ended by its pid when
// this object goes.
class PeerProcess {
public:
    // With `user`, the child drops to that user and group before it starts.
    explicit PeerProcess(const std::vector<std::string>& arguments, std::optional<uid_t> user = std::nullopt,
                         const std::string& program = "ipc_peer");
    ~PeerProcess();
    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;

    // The next line; throws when the child ends its output or says nothing for a
    // long time (a generous limit, so only a real hang reaches it).
    std::string readLine();
    // Reads lines until one equals `line`; throws like readLine() when it never comes.
    // Returns the lines read before it.
    std::vector<std::string> readUntil(const std::string& line);
    void writeLine(const std::string& line);

    // Kills the child at once (it gets no chance to clean up) and waits for it.
    void kill();
    // Asks the child to end (SIGTERM) and waits for it; returns its wait status.
    int terminate();
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    int output_ = -1;
    int input_ = -1;
    std::string pending_;
};

}  // namespace rurovaz::test
