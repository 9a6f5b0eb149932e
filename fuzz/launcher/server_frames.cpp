// What the gateway and the main server send the launcher: a stream of frames,
// each read as the connection reads it. The first is taken as the gateway's
// answer (678, naming the main and relay servers); every frame then goes
// through the main-server connection's own dispatch: the log-in answers (671,
// 673), a refusal (672) and the commands (664) on their CMD value.
// What the connection then does (start a viewer or the file module, test a
// route to the agent) is left out: it reaches processes and hosts. Only the
// route choice, which reads what the frames taught, is made.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/core/Exception.h"
#include "common/frame/FrameReader.h"
#include "fuzz/support/ServiceCodec.h"
#include "launcher/engine/ConnectRoute.h"
#include "launcher/engine/MainServerFrames.h"
#include "launcher/engine/RemoteProcessList.h"
#include "service/GatewayLookup.h"

using namespace rurovaz;
using namespace rurovaz::launcher;

namespace {

// What one session of frames has taught the connection so far.
class LearningCommands final : public MainServerCommands {
public:
    void loginAccepted(bool, const std::string& ownOuterAddress, const std::string& agentAddress) override {
        facts_.ownOuterAddress = ownOuterAddress;
        facts_.behindNat = ownOuterAddress != facts_.localAddress;
        facts_.agentAddress = agentAddress;
    }
    void loginRefused(const std::string&) override {}
    void loginInUse() override {}
    void startViewer(ViewerMode) override {}
    void connectMe(const std::optional<std::string>& agentOuterAddress) override {
        facts_.agentOuterAddress = agentOuterAddress;
        chooseConnectRoute(facts_);
    }
    void showProcessList(const std::string& body) override { processes_.store(body); }
    void processKilled() override {}
    void startFileModule() override {}

    const RemoteProcessList& processes() const { return processes_; }

private:
    ConnectMeFacts facts_{"192.0.2.10", "", false, "", std::nullopt};
    RemoteProcessList processes_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    BufferByteSource source(std::string_view(reinterpret_cast<const char*>(data), size));
    FrameReader reader(fuzz::serviceFrameCodec(), [&source](std::span<char> out) { source(out); });
    LearningCommands commands;
    try {
        const Frame first = reader.next();
        try {
            service::ServerAddresses servers;
            service::GatewayLookup::readAddressAnswer(first, servers);
            if (servers.mainServer.size() > service::kMaxAddressLength ||
                servers.relayServer.size() > service::kMaxAddressLength) {
                __builtin_trap();
            }
        } catch (const Exception&) {
            // Not a usable gateway answer: the lookup fails, the frame is still read as the main server's.
        }
        dispatchMainServerFrame(first, commands);
        for (;;) {
            dispatchMainServerFrame(reader.next(), commands);
        }
    } catch (const Exception&) {
        // Every malformed or cut stream, and every frame that ends the connection, ends here.
    }
    for (const std::string& name : commands.processes().names()) {
        if (name.size() > RemoteProcessList::kMaxNameLength) {
            __builtin_trap();
        }
    }
    return 0;
}
