#include "launcher/engine/ViewerArguments.h"

#include "common/core/Exception.h"
#include "common/text/ArgumentText.h"
#include "common/text/PaddedId.h"

namespace rurovaz::launcher {
namespace {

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
    text.add("pipe", a.pipeId);
    switch (mode) {
        case ViewerMode::Direct:
            text.add("qoraid", a.paddedId);
            text.add("outerip", a.ownOuterAddress);
            text.add("ip", a.agentAddress);
            text.add("port", port);
            break;
        case ViewerMode::Listening:
            text.add("qoraid", a.paddedId);
            text.add("outerip", a.ownOuterAddress);
            text.add("listen", port);
            break;
        case ViewerMode::Relay:
            text.add("relay", a.paddedId);
            text.add("outerip", a.ownOuterAddress);
            text.add("ip", a.relayServer);
            text.add("port", port);
            break;
    }
    return checked(text);
}

std::string secondMonitorArguments(const ViewerAddressing& a) {
    ArgumentText text;
    text.add("relay", secondMonitorId(a.paddedId));
    text.add("outerip", a.ownOuterAddress);
    text.add("ip", a.relayServer);
    text.add("port", std::to_string(a.agentPort));
    text.add("submonitor", "1");
    return checked(text);
}

std::string secondMonitorId(const std::string& paddedId) { return ("_" + paddedId).substr(0, kPaddedIdLength); }

}  // namespace rurovaz::launcher
