#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/cipher/SealedCipher.h"
#include "common/core/Exception.h"
#include "viewer/core/SessionConfig.h"

namespace rurovaz::viewer {

// The argument text as the viewer reads it: each value cut to its key's limit.
struct ViewerArguments {
    std::optional<std::string> qoraid;
    std::optional<std::string> relay;
    bool subMonitor = false;
    std::optional<std::string> pipe;
    CipherSeeds seeds;
    std::string outerIp;
    std::optional<std::string> ip;
    std::optional<std::string> port;
    std::optional<std::string> listen;
    bool shareViewer = false;
    std::optional<std::string> relayIp;
    std::string user;
    bool disableFile = false;
    bool disableCapture = false;

    static ViewerArguments parse(std::string_view text);
};

// Start-up ended early; the process logs the code's text and ends with exit code 0.
class StartupFailure : public Exception {
public:
    enum class Code { MissingPipe = 1, MissingId = 2, MissingAddress = 3, MissingPort = 4, CheckInFailed = 6 };

    explicit StartupFailure(Code code);
    Code code() const { return code_; }

private:
    Code code_;
};

// The launcher's side of the check-in, as start-up needs it.
class LauncherCheckIn {
public:
    virtual ~LauncherCheckIn() = default;
    // Opens the launcher pipe and sends the check-in; false when it failed or was refused.
    virtual bool checkIn(const std::string& pipeId, const std::string& sessionId) = 0;
};

// Where and how to reach the agent, decided from the arguments.
struct StartupPlan {
    ViewerArguments arguments;
    std::string sessionId;
    ConnectionMode mode = ConnectionMode::Direct;
    std::string host;   // empty in listening mode
    uint16_t port = 0;  // the port to connect to, or to listen on
};

// The checks of start-up in their order: ID, pipe (not for a sub-monitor
// viewer), check-in, then address and port. Throws StartupFailure.
StartupPlan planStartup(std::string_view argumentText, LauncherCheckIn& launcher);

}  // namespace rurovaz::viewer
