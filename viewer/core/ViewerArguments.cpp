/*
 * Turns the argument text into a checked plan for starting a session. planStartup() parses the
 * text once, then settles the session ID, the launcher check-in and the address in that order, and
 * throws StartupFailure at the first step that fails. Parsing itself is lenient: a value that is
 * too long is cut and a malformed seed becomes 0, each with a log line, so neither ends start-up
 * here.
 */
#include "viewer/core/ViewerArguments.h"

#include "common/contracts/ViewerArgumentKeys.h"
#include "common/core/Log.h"
#include "common/core/StringStorage.h"
#include "common/text/ArgumentText.h"
#include "common/text/ParseInteger.h"

namespace rurovaz::viewer {
namespace {

namespace key = argument_key;

// A value longer than its key's buffer is cut, as the fixed buffer would cut it.
std::optional<std::string> value(std::string_view text, const key::Key& key) {
    std::optional<std::string> found = ArgumentText::find(text, key.name);
    if (found && found->size() > key.limit) {
        // The name goes out with an explicit length because a string_view need not end in a zero
        // byte; %.*s takes that length as an int.
        Log::write("argument %.*s longer than %zu characters; cut", static_cast<int>(key.name.size()), key.name.data(),
                   key.limit);
        found->resize(key.limit);
    }
    return found;
}

uint32_t seed(std::string_view text, const key::Key& key) {
    const std::optional<std::string> found = value(text, key);
    if (!found) {
        return 0;
    }
    const std::optional<int64_t> number = parseInteger(*found);
    // Both spellings of a 32-bit value are taken: -1 and 4294967295 give the same seed,
    // 0xFFFFFFFF, after the cast below.
    if (!number || *number < INT32_MIN || *number > UINT32_MAX) {
        Log::write("argument %.*s is not a 32-bit number; seed 0", static_cast<int>(key.name.size()), key.name.data());
        return 0;
    }
    return static_cast<uint32_t>(*number);
}

std::optional<uint16_t> portNumber(const std::string& text) {
    const std::optional<int64_t> number = parseInteger(text);
    // The range is checked before the cast to 16 bits, which would turn 65536 into 0 and 65537
    // into 1.
    if (!number || *number <= 0 || *number > 65535) {
        Log::write("not a port number: \"%s\"", text.c_str());
        return std::nullopt;
    }
    return static_cast<uint16_t>(*number);
}

}  // namespace

ViewerArguments ViewerArguments::parse(std::string_view text) {
    ViewerArguments a;
    a.qoraid = value(text, key::kQoraId);
    a.relay = value(text, key::kRelay);
    // A switch is on when its key is present; its value is not looked at. The same holds for the
    // three other flags below.
    a.subMonitor = value(text, key::kSubMonitor).has_value();
    a.pipe = value(text, key::kPipe);
    const auto& seeds = key::kSeeds;
    a.seeds = CipherSeeds{seed(text, seeds[0]), seed(text, seeds[1]), seed(text, seeds[2]), seed(text, seeds[3]),
                          seed(text, seeds[4])};
    a.outerIp = value(text, key::kOuterIp).value_or("");
    a.ip = value(text, key::kIp);
    a.port = value(text, key::kPort);
    a.listen = value(text, key::kListen);
    a.shareViewer = value(text, key::kShareViewer).has_value();
    a.relayIp = value(text, key::kRelayIp);
    a.user = value(text, key::kUser).value_or("");
    a.disableFile = value(text, key::kDisableFile).has_value();
    a.disableCapture = value(text, key::kDisableCapture).has_value();
    return a;
}

StartupFailure::StartupFailure(Code code)
    : Exception(StringStorage::format("원격뷰어 실행 실패 - 실패코드(%d)", static_cast<int>(code)).str()),
      code_(code) {}

StartupPlan planStartup(std::string_view argumentText, LauncherCheckIn& launcher) {
    StartupPlan plan;
    plan.arguments = ViewerArguments::parse(argumentText);
    const ViewerArguments& a = plan.arguments;
    // When both IDs are given, qoraid wins and relay is not used.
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
        // The check-in needs the session ID, so it follows the ID test. It comes before the
        // address tests, so a launcher may have accepted a session that then fails with code 3 or
        // 4.
        if (!launcher.checkIn(*a.pipe, plan.sessionId)) {
            throw StartupFailure(StartupFailure::Code::CheckInFailed);
        }
    }
    // An ip takes precedence over listen. A port that is absent and one that does not parse both
    // end in MissingPort, just as both cases of listen end in MissingAddress.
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
        // Replaces the Direct or Relay chosen from the ID above; host stays empty.
        plan.mode = ConnectionMode::Listening;
        plan.port = *port;
    }
    return plan;
}

}  // namespace rurovaz::viewer
