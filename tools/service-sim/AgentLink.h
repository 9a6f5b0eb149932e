#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/ipc/UnixSocket.h"
#include "platform/net/TcpListener.h"

namespace rurovaz::sim {

// What the main server tells the agent when a launcher's command asks for it:
// "TryConnectMe" (the launcher listens for the agent's token) becomes
// "test ADDRESS PORT", the launcher's "ConnectMe" (its viewer listens) becomes
// "dial ADDRESS PORT"; any other command, nothing. ADDRESS is the command's IP
// item unless `dialAddress` is set: the launcher reports its adapter's address,
// which a test on one machine replaces by a loopback one.
std::optional<std::string> agentOrderFor(const std::string& commandBody, const std::string& dialAddress,
                                         uint16_t agentPort);

// The main server's line to the agent: one agent connects to this loopback
// port and receives each order as one line of text. A newer agent replaces an
// older one.
class AgentLink {
public:
    // Port 0 takes a free port. Throws platform::TcpError when it cannot listen.
    explicit AgentLink(uint16_t port);
    ~AgentLink();
    AgentLink(const AgentLink&) = delete;
    AgentLink& operator=(const AgentLink&) = delete;

    uint16_t port() const { return listener_.port(); }
    // Sends the line to the connected agent; false when none is connected or
    // the line could not be written (the agent is then dropped).
    bool order(const std::string& line);

private:
    void acceptLoop();

    platform::TcpListener listener_;
    platform::StopSignal stop_;
    std::mutex mutex_;
    platform::UniqueFd agent_;
    std::thread acceptor_;
};

}  // namespace rurovaz::sim
