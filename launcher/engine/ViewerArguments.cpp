/*
 * Builds the argument texts a viewer is started with from one set of addresses. The start mode
 * decides which keys appear and which address goes under them, and both builders pass their result
 * through checked() last.
 */
#include "launcher/engine/ViewerArguments.h"

#include "common/contracts/ViewerArgumentKeys.h"
#include "common/core/Exception.h"
#include "common/text/ArgumentText.h"
#include "common/text/PaddedId.h"

namespace rurovaz::launcher {
namespace {

namespace key = argument_key;

// Cutting a long text would lose its last arguments, so 255 characters pass and 256 throw.
std::string checked(const ArgumentText& text) {
    if (text.length() > kMaxViewerArguments) {
        throw Exception("viewer argument text of " + std::to_string(text.length()) + " characters exceeds " +
                        std::to_string(kMaxViewerArguments));
    }
    return text.text();
}

}  // namespace

std::string viewerArguments(ViewerMode mode, const ViewerAddressing& a) {
    const std::string port = std::to_string(a.agentPort);
    ArgumentText text;
    text.add(key::kPipe.name, a.pipeId);
    // Listening names no address to connect to and gives the port under its own key. Relay puts
    // the relay server where Direct puts the agent, and its ID under kRelay.
    switch (mode) {
        case ViewerMode::Direct:
            text.add(key::kQoraId.name, a.paddedId);
            text.add(key::kOuterIp.name, a.ownOuterAddress);
            text.add(key::kIp.name, a.agentAddress);
            text.add(key::kPort.name, port);
            break;
        case ViewerMode::Listening:
            text.add(key::kQoraId.name, a.paddedId);
            text.add(key::kOuterIp.name, a.ownOuterAddress);
            text.add(key::kListen.name, port);
            break;
        case ViewerMode::Relay:
            text.add(key::kRelay.name, a.paddedId);
            text.add(key::kOuterIp.name, a.ownOuterAddress);
            text.add(key::kIp.name, a.relayServer);
            text.add(key::kPort.name, port);
            break;
    }
    return checked(text);
}

// Uses the relay keys without regard to a start mode and carries no pipe ID.
std::string secondMonitorArguments(const ViewerAddressing& a) {
    ArgumentText text;
    text.add(key::kRelay.name, secondMonitorId(a.paddedId));
    text.add(key::kOuterIp.name, a.ownOuterAddress);
    text.add(key::kIp.name, a.relayServer);
    text.add(key::kPort.name, std::to_string(a.agentPort));
    text.add(key::kSubMonitor.name, "1");
    return checked(text);
}

// With a length of 11, "12345678901" becomes "_1234567890": the prefix pushes out the last
// character.
std::string secondMonitorId(const std::string& paddedId) { return ("_" + paddedId).substr(0, kPaddedIdLength); }

}  // namespace rurovaz::launcher
