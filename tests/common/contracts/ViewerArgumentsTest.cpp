// The launcher's real argument writer read by the viewer's real reader.
#include <gtest/gtest.h>

#include <string>

#include "common/contracts/ViewerArgumentKeys.h"
#include "common/text/ArgumentText.h"
#include "launcher/engine/ViewerArguments.h"
#include "viewer/core/ViewerArguments.h"

namespace rurovaz::test {
namespace {

using launcher::ViewerMode;

// Accepts every check-in and keeps what it was asked.
class AcceptingLauncher : public viewer::LauncherCheckIn {
public:
    bool checkIn(const std::string& pipeId, const std::string& sessionId) override {
        // The parameters hide the members of the same name, so "this->" is needed to reach the
        // members.
        this->pipeId = pipeId;
        this->sessionId = sessionId;
        return true;
    }
    // Empty until a check-in passes an ID, which lets a test tell that none arrived.
    std::string pipeId;
    std::string sessionId;
};

// Each address has its own value, so one written in place of another shows up in the comparison.
// The padded ID is 11 characters long: three letters and eight '@'.
launcher::ViewerAddressing addressing() {
    launcher::ViewerAddressing a;
    a.pipeId = "123456";
    a.paddedId = "abc@@@@@@@@";
    a.ownOuterAddress = "203.0.113.7";
    a.agentAddress = "198.51.100.20";
    a.relayServer = "relay.example.net";
    a.agentPort = 52141;
    return a;
}

TEST(ViewerArgumentsPairingTest, EveryStartModeReachesTheViewerAsWritten) {
    const launcher::ViewerAddressing a = addressing();
    // The expected host depends on the mode: the agent's address for a direct connection, the
    // relay server for a relayed one, and nothing when the viewer listens and has no one to call.
    const struct {
        ViewerMode mode;
        viewer::ConnectionMode expectedMode;
        std::string host;
    } cases[] = {
        {ViewerMode::Direct, viewer::ConnectionMode::Direct, "198.51.100.20"},
        {ViewerMode::Listening, viewer::ConnectionMode::Listening, ""},
        {ViewerMode::Relay, viewer::ConnectionMode::Relay, "relay.example.net"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        AcceptingLauncher launcher;
        const viewer::StartupPlan plan = viewer::planStartup(launcher::viewerArguments(c.mode, a), launcher);
        EXPECT_EQ(plan.mode, c.expectedMode);
        // The same ID arrives under different keys: a relay start carries it in the kRelay item,
        // the other two modes in kQoraId.
        EXPECT_EQ(plan.sessionId, "abc@@@@@@@@");
        EXPECT_EQ(plan.host, c.host);
        // A listening start writes no kPort item. Its port travels in the kListen item and still
        // ends up in plan.port.
        EXPECT_EQ(plan.port, 52141);
        EXPECT_EQ(plan.arguments.outerIp, "203.0.113.7");
        EXPECT_FALSE(plan.arguments.subMonitor);
        EXPECT_EQ(launcher.pipeId, "123456");
        EXPECT_EQ(launcher.sessionId, "abc@@@@@@@@");
    }
}

TEST(ViewerArgumentsPairingTest, TheSecondMonitorViewerSkipsTheCheckIn) {
    AcceptingLauncher launcher;
    const viewer::StartupPlan plan = viewer::planStartup(launcher::secondMonitorArguments(addressing()), launcher);
    EXPECT_TRUE(plan.arguments.subMonitor);
    EXPECT_EQ(plan.mode, viewer::ConnectionMode::Relay);
    // The ID keeps its 11 characters: '_' goes in front and the last '@' drops off, so "abc" with
    // eight '@' becomes "_abc" with seven.
    EXPECT_EQ(plan.sessionId, "_abc@@@@@@@");
    EXPECT_EQ(plan.host, "relay.example.net");
    EXPECT_EQ(plan.port, 52141);
    EXPECT_EQ(plan.arguments.outerIp, "203.0.113.7");
    // AcceptingLauncher would have stored the pipe ID it was asked about, so an empty one fits a
    // start without a check-in.
    EXPECT_EQ(launcher.pipeId, "");
}

// Every key the launcher writes is one the viewer reads, with nothing left over.
TEST(ViewerArgumentsPairingTest, TheLauncherWritesOnlyKeysTheViewerKnows) {
    namespace key = argument_key;
    const launcher::ViewerAddressing a = addressing();
    // The keys are listed in the order the launcher writes them, because the text is rebuilt from
    // them in this order and compared as a whole.
    const struct {
        std::string text;
        std::vector<key::Key> written;
    } cases[] = {
        {launcher::viewerArguments(ViewerMode::Direct, a),
         {key::kPipe, key::kQoraId, key::kOuterIp, key::kIp, key::kPort}},
        {launcher::viewerArguments(ViewerMode::Listening, a), {key::kPipe, key::kQoraId, key::kOuterIp, key::kListen}},
        {launcher::viewerArguments(ViewerMode::Relay, a),
         {key::kPipe, key::kRelay, key::kOuterIp, key::kIp, key::kPort}},
        {launcher::secondMonitorArguments(a), {key::kRelay, key::kOuterIp, key::kIp, key::kPort, key::kSubMonitor}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::string rebuilt;
        for (const key::Key& k : c.written) {
            const std::optional<std::string> value = ArgumentText::find(c.text, k.name);
            // Stops the test at a missing key, since the lines below dereference the value.
            ASSERT_TRUE(value) << k.name;
            EXPECT_LE(value->size(), k.limit) << k.name;
            // Puts "<br>" between items but not before the first. An extra item, a missing one or
            // a different order would make the rebuilt text differ from the original.
            rebuilt += (rebuilt.empty() ? "" : "<br>") + std::string(k.name) + "=" + *value;
        }
        // The text is exactly these items, so no key went unread.
        EXPECT_EQ(rebuilt, c.text);
    }
}

}  // namespace
}  // namespace rurovaz::test
