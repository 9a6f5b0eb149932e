#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/settings/ServiceSettings.h"
#include "tools/service-sim/FrameServer.h"

namespace rurovaz::sim {

// How the gateway answers an address query (677).
struct GatewayScript {
    enum class Answer {
        Addresses,     // 678 with IP and RelayIP
        Empty,         // a frame length of 0
        MissingRelay,  // 678 with IP only
        WrongCode,     // 679 with both items
        Silent,        // no answer at all
    };
    Answer answer = Answer::Addresses;
    std::string mainServer = "127.0.0.1";
    std::string relayServer = "127.0.0.1";
    // The updater's version query (684): 685 with these when an update URL is
    // set, else 686 (up to date).
    std::string updateUrl;
    std::string newestVersion;
};

// The gateway: answers every 677 by its script.
class GatewaySim {
public:
    GatewaySim(const ServiceSettings& settings, GatewayScript script, const std::string& address = "127.0.0.1",
               uint16_t port = 0);

    FrameServer& server() { return *server_; }

private:
    void answer(FrameSession& session, const Frame& frame);

    GatewayScript script_;
    std::unique_ptr<FrameServer> server_;
};

// How the main server answers a log-in (670).
struct MainServerScript {
    enum class Login {
        Accept,            // 671
        AcceptLate,        // 673
        Refuse,            // 672 with MSG = refusal
        ExistsThenAccept,  // 672 EXISTS_FAIL, then 671 to the forced log-in (CertType 11)
        Silent,            // no answer
    };
    Login login = Login::Accept;
    std::string refusal;
    std::string agentAddress = "10.20.30.40";          // "IP": where the agent can be reached
    std::string launcherOuterAddress = "203.0.113.7";  // "OUTERIP": the launcher's public address
};

// The main server: answers log-ins by its script; commands are pushed to a
// connection through sendToNewestLoggedIn() or server().
class MainServerSim {
public:
    MainServerSim(const ServiceSettings& settings, MainServerScript script, const std::string& address = "127.0.0.1",
                  uint16_t port = 0);

    FrameServer& server() { return *server_; }
    // For the log-ins that follow.
    void setScript(MainServerScript script);
    // To the newest connection whose log-in was accepted and that is still
    // open; false when there is none. Throws FrameError for a command that
    // makes no frame.
    bool sendToNewestLoggedIn(const CommandBuffer& command);

private:
    void answer(FrameSession& session, const Frame& frame);
    void accept(FrameSession& session, int code, const MainServerScript& script);

    std::mutex mutex_;  // guards script_ and loggedIn_
    MainServerScript script_;
    std::vector<int> loggedIn_;  // sessions whose log-in was accepted, oldest first
    std::unique_ptr<FrameServer> server_;
};

}  // namespace rurovaz::sim
