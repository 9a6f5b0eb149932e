#include "tools/service-sim/AgentLink.h"

#include <arpa/inet.h>

#include "common/core/Log.h"
#include "common/frame/FrameValue.h"
#include "platform/net/Tcp.h"

namespace rurovaz::sim {
namespace {

in_addr loopback() {
    in_addr address{};
    address.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

}  // namespace

std::optional<std::string> agentOrderFor(const std::string& commandBody, const std::string& dialAddress,
                                         uint16_t agentPort) {
    const std::optional<std::string> name = findFrameValue(commandBody, "CMD");
    const char* verb = nullptr;
    if (name == "TryConnectMe") {
        verb = "test";
    } else if (name == "ConnectMe") {
        verb = "dial";
    } else {
        return std::nullopt;
    }
    const std::string address = dialAddress.empty() ? findFrameValue(commandBody, "IP").value_or("") : dialAddress;
    if (address.empty() || address.find_first_of(" \r\n") != std::string::npos) {
        // An order the agent could not read as one line of three words.
        return std::nullopt;
    }
    return std::string(verb) + " " + address + " " + std::to_string(agentPort);
}

AgentLink::AgentLink(uint16_t port) : listener_(loopback(), port, 1) {
    acceptor_ = std::thread([this] { acceptLoop(); });
}

AgentLink::~AgentLink() {
    stop_.signal();
    acceptor_.join();
}

void AgentLink::acceptLoop() {
    for (;;) {
        platform::UniqueFd agent;
        try {
            agent = listener_.accept(&stop_, std::nullopt);
        } catch (const platform::TcpError& e) {
            Log::write("agent link: %s", e.what());
            return;
        }
        if (!agent) {
            return;  // stopped
        }
        {
            std::lock_guard<std::mutex> guard(mutex_);
            agent_ = std::move(agent);
        }
        // From here on orders reach the agent: a test waits for this line, not for the agent's own, which it
        // prints as soon as its connect is through, before the link has taken it.
        Log::write("agent link: agent linked");
    }
}

bool AgentLink::order(const std::string& line) {
    const std::string text = line + "\n";
    std::lock_guard<std::mutex> guard(mutex_);
    if (!agent_) {
        return false;
    }
    if (const platform::IoResult written = platform::writeAll(agent_.get(), text.data(), text.size()); !written) {
        Log::write("agent link: order not written (%d); agent dropped", written.error);
        agent_ = platform::UniqueFd();
        return false;
    }
    return true;
}

}  // namespace rurovaz::sim
