#include "viewer/core/ViewerArguments.h"

#include "common/core/Log.h"
#include "common/core/StringStorage.h"
#include "common/text/ArgumentText.h"
#include "common/text/ParseInteger.h"

namespace rurovaz::viewer {
namespace {

// A value longer than its key's buffer is cut, as the fixed buffer would cut it.
std::optional<std::string> value(std::string_view text, std::string_view key, size_t limit) {
    std::optional<std::string> found = ArgumentText::find(text, key);
    if (found && found->size() > limit) {
        Log::write("argument %.*s longer than %zu characters; cut", static_cast<int>(key.size()), key.data(), limit);
        found->resize(limit);
    }
    return found;
}

uint32_t seed(std::string_view text, std::string_view key) {
    const std::optional<std::string> found = value(text, key, 127);
    if (!found) {
        return 0;
    }
    const std::optional<int64_t> number = parseInteger(*found);
    if (!number || *number < INT32_MIN || *number > UINT32_MAX) {
        Log::write("argument %.*s is not a 32-bit number; seed 0", static_cast<int>(key.size()), key.data());
        return 0;
    }
    return static_cast<uint32_t>(*number);
}

std::optional<uint16_t> portNumber(const std::string& text) {
    const std::optional<int64_t> number = parseInteger(text);
    if (!number || *number <= 0 || *number > 65535) {
        Log::write("not a port number: \"%s\"", text.c_str());
        return std::nullopt;
    }
    return static_cast<uint16_t>(*number);
}

}  // namespace

ViewerArguments ViewerArguments::parse(std::string_view text) {
    ViewerArguments a;
    a.qoraid = value(text, "qoraid", 63);
    a.relay = value(text, "relay", 63);
    a.subMonitor = value(text, "submonitor", 127).has_value();
    a.pipe = value(text, "pipe", 63);
    a.seeds =
        CipherSeeds{seed(text, "id1"), seed(text, "id2"), seed(text, "id3"), seed(text, "id4"), seed(text, "id5")};
    a.outerIp = value(text, "outerip", 31).value_or("");
    a.ip = value(text, "ip", 31);
    a.port = value(text, "port", 127);
    a.listen = value(text, "listen", 127);
    a.shareViewer = value(text, "shareviewer", 127).has_value();
    a.relayIp = value(text, "relayip", 63);
    a.user = value(text, "user", 63).value_or("");
    a.disableFile = value(text, "disable_file", 127).has_value();
    a.disableCapture = value(text, "disable_capture", 127).has_value();
    return a;
}

StartupFailure::StartupFailure(Code code)
    : Exception(StringStorage::format("원격뷰어 실행 실패 - 실패코드(%d)", static_cast<int>(code)).str()),
      code_(code) {}

StartupPlan planStartup(std::string_view argumentText, LauncherCheckIn& launcher) {
    StartupPlan plan;
    plan.arguments = ViewerArguments::parse(argumentText);
    const ViewerArguments& a = plan.arguments;
    if (a.qoraid) {
        plan.sessionId = *a.qoraid;
        plan.mode = ConnectionMode::Direct;
    } else if (a.relay) {
        plan.sessionId = *a.relay;
        plan.mode = ConnectionMode::Relay;
    } else {
        throw StartupFailure(StartupFailure::Code::MissingId);
    }
    if (!a.subMonitor) {
        if (!a.pipe) {
            throw StartupFailure(StartupFailure::Code::MissingPipe);
        }
        if (!launcher.checkIn(*a.pipe, plan.sessionId)) {
            throw StartupFailure(StartupFailure::Code::CheckInFailed);
        }
    }
    if (a.ip) {
        const std::optional<uint16_t> port = a.port ? portNumber(*a.port) : std::nullopt;
        if (!port) {
            throw StartupFailure(StartupFailure::Code::MissingPort);
        }
        plan.host = *a.ip;
        plan.port = *port;
    } else {
        const std::optional<uint16_t> port = a.listen ? portNumber(*a.listen) : std::nullopt;
        if (!port) {
            throw StartupFailure(StartupFailure::Code::MissingAddress);
        }
        plan.mode = ConnectionMode::Listening;
        plan.port = *port;
    }
    return plan;
}

}  // namespace rurovaz::viewer
