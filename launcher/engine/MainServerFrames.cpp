/*
 * Turns one frame of the main server into calls on MainServerCommands. The frame code picks the
 * branch, and for a command frame the "CMD" value picks the call. Unknown codes, unknown command
 * names and a command frame without "CMD" are passed over without an error.
 */
#include "launcher/engine/MainServerFrames.h"

#include "common/core/Exception.h"
#include "common/frame/FrameValue.h"
#include "service/GatewayLookup.h"

namespace rurovaz::launcher {
namespace {

constexpr int kCommand = 664;
constexpr int kLoginAccepted = 671;
constexpr int kLoginRefused = 672;
constexpr int kLoginAcceptedLate = 673;
constexpr size_t kMaxMessageText = 255;

// A missing key gives an empty text, and a value longer than `limit` is cut rather than refused.
std::string valueOf(const std::string& body, std::string_view key, size_t limit = service::kMaxAddressLength) {
    std::string value = findFrameValue(body, key).value_or("");
    if (value.size() > limit) {
        value.resize(limit);
    }
    return value;
}

// The refusal is reported before the throw, because nothing after the throw runs here.
// "EXISTS_FAIL" returns normally instead, which leaves the connection up for a log-in by force.
void loginRefused(const std::string& body, MainServerCommands& commands) {
    const std::string reason = valueOf(body, "MSG", kMaxMessageText);
    if (reason == "PW_FAIL") {
        commands.loginRefused("");
        throw Exception("PW_FAIL");
    }
    if (reason == "EXISTS_FAIL") {
        commands.loginRefused("");
        commands.loginInUse();
        return;
    }
    // A reason that contains "USER_FAIL" anywhere is passed on as an empty text, any other reason
    // word for word; both then end in "DONT_EXIST".
    commands.loginRefused(reason.find("USER_FAIL") == std::string::npos ? reason : "");
    throw Exception("DONT_EXIST");
}

void command(const std::string& body, MainServerCommands& commands) {
    const auto name = findFrameValue(body, "CMD");
    if (!name) {
        return;
    }
    if (*name == "ExecRelay") {
        commands.startViewer(ViewerMode::Relay);
    } else if (*name == "ExecViewer") {
        commands.startViewer(ViewerMode::Direct);
    } else if (*name == "ANOTHER") {
        throw Exception("ANOTHER");
    } else if (*name == "ConnectMe") {
        std::optional<std::string> agentOuterAddress;
        // Presence is tested apart from the value, since valueOf() alone would turn a missing key
        // into an empty address instead of no address.
        if (findFrameValue(body, "OUTERIP")) {
            agentOuterAddress = valueOf(body, "OUTERIP");
        }
        commands.connectMe(agentOuterAddress);
    } else if (*name == "CLIENT_ANOTHER") {
        throw Exception("CLIENT_ANOTHER");
    } else if (*name == "ProcessList") {
        commands.showProcessList(body);
    } else if (*name == "KillProcess") {
        commands.processKilled();
    } else if (*name == "ExecFile") {
        commands.startFileModule();
    }
}

}  // namespace

void dispatchMainServerFrame(const Frame& frame, MainServerCommands& commands) {
    switch (frame.code) {
        case kLoginAccepted:
        case kLoginAcceptedLate:
            commands.loginAccepted(frame.code == kLoginAcceptedLate, valueOf(frame.body, "OUTERIP"),
                                   valueOf(frame.body, "IP"));
            break;
        case kLoginRefused:
            loginRefused(frame.body, commands);
            break;
        case kCommand:
            command(frame.body, commands);
            break;
        default:
            break;
    }
}

}  // namespace rurovaz::launcher
