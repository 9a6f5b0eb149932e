#pragma once

#include <cstdint>
#include <string>

namespace rurovaz::launcher {

// How the viewer is to meet the agent; the numbers are the launcher's own.
enum class ViewerMode : int {
    Direct = 1047,
    Listening = 1048,
    Relay = 1049,
};

// The viewer's argument text holds at most this many characters.
inline constexpr size_t kMaxViewerArguments = 255;

// What the argument texts are made of.
struct ViewerAddressing {
    std::string pipeId;
    std::string paddedId;
    std::string ownOuterAddress;
    std::string agentAddress;
    std::string relayServer;
    uint16_t agentPort = 0;
};

// The argument text for a start mode. Throws Exception when the text would
// pass kMaxViewerArguments (the fields are cut before, so only a bad
// configuration gets there).
std::string viewerArguments(ViewerMode mode, const ViewerAddressing& addressing);
std::string secondMonitorArguments(const ViewerAddressing& addressing);

// '_' followed by the padded ID, cut to 11 characters.
std::string secondMonitorId(const std::string& paddedId);

}  // namespace rurovaz::launcher
