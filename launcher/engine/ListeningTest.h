#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "common/core/Clock.h"
#include "common/core/Thread.h"
#include "platform/ipc/UnixSocket.h"
#include "platform/net/TcpListener.h"

namespace rurovaz::launcher {

// Whether the agent can reach this PC: listen on the agent port, tell the main
// server ("TryConnectMe"), and expect the agent's connection within a second
// and its token within 2 ms of it, both on the clock; the token is echoed
// back. Runs on its own short-lived thread and hands the result to `finished`;
// a stop ends the wait for the agent at once, and a stopped test starts nothing.
class ListeningTest : public Thread {
public:
    struct Setup {
        std::string listenAddress;  // where to listen; any local address in the field
        uint16_t port = 0;
        std::string token;                          // 17 characters
        std::function<void()> announce;             // sends "TryConnectMe"
        std::function<void(bool passed)> finished;  // starts the viewer
        Clock* clock = &Clock::system();
    };

    explicit ListeningTest(Setup setup);
    ~ListeningTest() override;

protected:
    void onStop() override;
    void run() override;

private:
    // The listener on the agent port; nothing (logged) when it cannot be made.
    std::optional<platform::TcpListener> listen();
    bool test();

    Setup setup_;
    platform::StopSignal stop_;
};

}  // namespace rurovaz::launcher
