// What the gateway and the main server send the launcher: a stream of frames,
// each read as the connection reads it. The gateway's answer (678) names the
// main and relay servers; the log-in answers (671, 673) the outer and the
// agent's address, a refusal (672) its reason; a command (664) is dispatched on
// its CMD value, and "ProcessList" and "ConnectMe" carry values of their own.
// What the connection then starts (a viewer, the file module, a direct test
// to the address a frame names) is left out: it reaches processes and hosts.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/frame/FrameReader.h"
#include "common/frame/FrameValue.h"
#include "fuzz/support/ServiceCodec.h"
#include "launcher/engine/ConnectRoute.h"
#include "launcher/engine/RemoteProcessList.h"
#include "service/GatewayLookup.h"

using namespace rurovaz;
using namespace rurovaz::launcher;

namespace {

constexpr int kCommand = 664;
constexpr int kLoginAccepted = 671;
constexpr int kLoginRefused = 672;
constexpr int kLoginAcceptedLate = 673;
constexpr int kAddressAnswer = 678;

// A value as the launcher keeps it: cut to its 32-byte field.
std::string fieldOf(const std::string& body, std::string_view key) {
    std::string value = findFrameValue(body, key).value_or("");
    if (value.size() > service::kMaxAddressLength) {
        value.resize(service::kMaxAddressLength);
    }
    return value;
}

// What one session of frames has taught the connection so far.
struct Learned {
    ConnectMeFacts facts{"192.0.2.10", "", false, "", std::nullopt};
    RemoteProcessList processes;
};

void readFrame(const Frame& frame, Learned& learned) {
    switch (frame.code) {
        case kAddressAnswer:
            fieldOf(frame.body, "IP");
            fieldOf(frame.body, "RelayIP");
            break;
        case kLoginAccepted:
        case kLoginAcceptedLate:
            learned.facts.ownOuterAddress = fieldOf(frame.body, "OUTERIP");
            learned.facts.behindNat = learned.facts.ownOuterAddress != learned.facts.localAddress;
            learned.facts.agentAddress = fieldOf(frame.body, "IP");
            break;
        case kLoginRefused:
            findFrameValue(frame.body, "MSG");
            break;
        case kCommand: {
            const auto name = findFrameValue(frame.body, "CMD");
            if (name == "ProcessList") {
                learned.processes.store(frame.body);
            } else if (name == "ConnectMe") {
                learned.facts.agentOuterAddress.reset();
                if (findFrameValue(frame.body, "OUTERIP")) {
                    learned.facts.agentOuterAddress = fieldOf(frame.body, "OUTERIP");
                }
                chooseConnectRoute(learned.facts);
            }
            break;
        }
        default:
            break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    BufferByteSource source(std::string_view(reinterpret_cast<const char*>(data), size));
    FrameReader reader(fuzz::serviceFrameCodec(), [&source](std::span<char> out) { source(out); });
    Learned learned;
    try {
        for (;;) {
            readFrame(reader.next(), learned);
        }
    } catch (const FrameError&) {
        // Every malformed or cut stream ends here.
    }
    for (const std::string& name : learned.processes.names()) {
        if (name.size() > RemoteProcessList::kMaxNameLength) {
            __builtin_trap();
        }
    }
    return 0;
}
