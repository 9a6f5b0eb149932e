#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "common/core/Thread.h"

namespace rurovaz::launcher {

// Whether the agent can reach this PC: listen on the agent port, tell the main
// server ("TryConnectMe"), and expect the agent's token within a second; the
// token is echoed back. Runs on its own short-lived thread and hands the
// result to `finished`.
class ListeningTest : public Thread {
public:
    struct Setup {
        std::string listenAddress;  // where to listen; any local address in the field
        uint16_t port = 0;
        std::string token;                          // 17 characters
        std::function<void()> announce;             // sends "TryConnectMe"
        std::function<void(bool passed)> finished;  // starts the viewer
    };

    explicit ListeningTest(Setup setup);
    ~ListeningTest() override;

protected:
    void run() override;

private:
    bool test();

    Setup setup_;
};

}  // namespace rurovaz::launcher
