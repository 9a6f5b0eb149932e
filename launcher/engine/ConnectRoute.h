#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "common/core/Clock.h"

namespace rurovaz::launcher {

// What the launcher knows when "ConnectMe" arrives.
struct ConnectMeFacts {
    std::string localAddress;
    std::string ownOuterAddress;                   // OUTERIP of the log-in answer
    bool behindNat = false;                        // own outer address differs from the local address
    std::string agentAddress;                      // IP of the log-in answer
    std::optional<std::string> agentOuterAddress;  // OUTERIP of "ConnectMe", when it carried one
};

enum class ConnectRoute {
    Relay,          // start the viewer through the relay server at once
    DirectTest,     // try the agent directly; when that fails, the listening test
    ListeningTest,  // have the agent connect to us
};

// Chooses the route and logs the reasons as the launcher always has.
ConnectRoute chooseConnectRoute(const ConnectMeFacts& facts);

// Whether `bytes` are an RFB server's version greeting: "RFB ", three digits,
// '.', three digits and a line feed.
bool isRfbGreeting(std::string_view bytes);

// Connects to the agent (100 ms, then up to 1 s more) and reads its 12-byte
// greeting (1 s), both on `clock`; passed when it is an RFB version greeting.
bool directTest(const std::string& address, uint16_t port, Clock& clock);

}  // namespace rurovaz::launcher
