#pragma once

#include <optional>
#include <string>

#include "common/frame/FrameCodec.h"
#include "launcher/engine/ViewerArguments.h"

namespace rurovaz::launcher {

// What the main server's frames ask of the launcher's connection; each value
// is already cut to the field the launcher keeps it in.
class MainServerCommands {
public:
    virtual ~MainServerCommands() = default;

    // 671, or 673 (`late`): this PC's outer address and the agent's address.
    virtual void loginAccepted(bool late, const std::string& ownOuterAddress, const std::string& agentAddress) = 0;
    // 672: `shownText` is the refusal text the log-in window shows, empty when it shows none.
    virtual void loginRefused(const std::string& shownText) = 0;
    // 672 "EXISTS_FAIL": the ID is in use; the operator may log in by force on this connection.
    virtual void loginInUse() = 0;
    // "ExecRelay", "ExecViewer".
    virtual void startViewer(ViewerMode mode) = 0;
    // "ConnectMe": the agent's outer address when the command carried one.
    virtual void connectMe(const std::optional<std::string>& agentOuterAddress) = 0;
    // "ProcessList": the whole body, which carries the list's values.
    virtual void showProcessList(const std::string& body) = 0;
    // "KillProcess".
    virtual void processKilled() = 0;
    // "ExecFile".
    virtual void startFileModule() = 0;
};

// Reads one frame of the main server and calls what it asks for. A frame that
// ends the connection throws Exception whose message is the reason: "PW_FAIL",
// "DONT_EXIST" (after loginRefused), "ANOTHER" or "CLIENT_ANOTHER".
void dispatchMainServerFrame(const Frame& frame, MainServerCommands& commands);

}  // namespace rurovaz::launcher
