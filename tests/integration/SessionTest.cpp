// A whole support call with the real programs: Pivarel starts Lanmara, the operator logs in, the main server asks
// for a session, Lanmara starts Veskor, which reaches the agent directly, meets it at the relay, or listens until
// the main server has the agent dial in. The agent's picture shows on the operator's screen, the operator's keys
// and clicks reach the agent, and when the agent goes everything ends and the log-in window is back.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/integration/support/Rig.h"
#include "tests/integration/support/ScreenPicture.h"
#include "tests/integration/support/SessionPaths.h"
#include "tests/support/Eventually.h"
#include "tools/agent-sim/InputRecord.h"

namespace rurovaz::integration {
namespace {

using agentsim::InputEvent;

constexpr int kBlockWidth = 120;
constexpr int kBlockHeight = 100;

// The whole call on `path`, from the log-in to the agent's end.
void runWholeSession(Rig& rig, Path path) {
    rig.startService(serviceOptionsFor(rig, path));
    ASSERT_TRUE(rig.startAndLogIn(kOperatorId)) << rig.log().text();

    const QImage picture = blockPicture(5, 4, kBlockWidth, kBlockHeight);
    savePicture(picture, rig.recordFolder() / "agent.png");
    const std::string failed =
        startSession(rig, path, {"--png", (rig.recordFolder() / "agent.png").string(), "--name", "agent-pc"});
    ASSERT_EQ(failed, "");

    // The viewer's hand-shake is done and the connecting window has gone.
    ASSERT_TRUE(rig.log().awaitLine("Log : Send Message3")) << rig.log().text();
    ASSERT_TRUE(rig.awaitNoWindow("^원격지 컴퓨터 연결중$"));
    if (path == Path::Relay) {
        const std::optional<std::string> report = rig.service().output().awaitLine("CMD=ConnectRelayServer");
        ASSERT_TRUE(report);
        EXPECT_NE(report->find(std::string("RelayID=") + kPaddedId), std::string::npos) << *report;
    }
    const std::string kind = path == Path::Relay ? "Relay" : "Direct";
    const std::optional<ScreenWindow> session = rig.awaitWindow("^agent-pc \\(" + kind + "\\)");
    ASSERT_TRUE(session) << rig.log().text();

    // The agent's picture, whole, in the session window (the toolbar may cover the top row of blocks).
    std::optional<QPoint> at;
    QImage screen;
    ASSERT_TRUE(test::eventually([&] {
        screen = rig.display().grab();
        at = locatePicture(screen, picture, kBlockWidth, kBlockHeight);
        return at && shownShare(screen, picture, *at, kBlockHeight) > 0.99;
    })) << "the agent's picture is not on the screen";
    EXPECT_TRUE(session->area.contains(QRect(*at + QPoint(0, kBlockHeight), picture.size() - QSize(0, kBlockHeight))))
        << "the picture is inside the session window";
    rig.screenshot("session");

    // A click in the third block of the third row, then a word typed: both reach the agent where they were made.
    const QPoint inPicture(2 * kBlockWidth + 17, 2 * kBlockHeight + 23);
    rig.click(*at + inPicture);
    rig.type("hi");
    std::vector<InputEvent> received;
    const auto typed = [&] {
        received = agentsim::readInputRecord(rig.agentInputRecord(0));
        return std::count(received.begin(), received.end(), InputEvent::key(false, 'i')) == 1;
    };
    ASSERT_TRUE(test::eventually(typed)) << "the agent received " << received.size() << " events";
    const auto pressed = std::find_if(received.begin(), received.end(), [](const InputEvent& e) {
        return e.kind == InputEvent::Kind::Pointer && e.mask == 1;
    });
    ASSERT_NE(pressed, received.end());
    EXPECT_EQ(*pressed,
              InputEvent::pointer(1, static_cast<uint16_t>(inPicture.x()), static_cast<uint16_t>(inPicture.y())));
    std::vector<InputEvent> keys;
    std::copy_if(received.begin(), received.end(), std::back_inserter(keys),
                 [](const InputEvent& e) { return e.kind == InputEvent::Kind::Key; });
    EXPECT_EQ(keys, (std::vector<InputEvent>{InputEvent::key(true, 'h'), InputEvent::key(false, 'h'),
                                             InputEvent::key(true, 'i'), InputEvent::key(false, 'i')}));

    // The remote PC goes away: the viewer ends, the launcher logs out and shows its log-in window again.
    rig.agent(0).process().kill();
    ASSERT_TRUE(rig.awaitEnded("Veskor")) << rig.log().text();
    EXPECT_TRUE(rig.log().contains("Remote Viewer : Viewer Thread End")) << "the viewer ended its own way";
    EXPECT_TRUE(rig.log().awaitLine("End Viewer"));
    EXPECT_TRUE(rig.service().output().awaitLine("CMD=ClientLogout"));
    EXPECT_TRUE(rig.awaitBackAtLogInWindow());
    rig.screenshot("again");
    EXPECT_EQ(rig.runningPrograms("Lanmara").size(), 1u);
}

class SessionTest : public ::testing::TestWithParam<Path> {};

TEST_P(SessionTest, ThePictureArrivesTheInputReachesTheAgentAndTheEndIsClean) {
    Rig rig("session-" + pathName(GetParam()));
    runWholeSession(rig, GetParam());
}

// The operator's PC and the service on two network namespaces joined by a veth pair: the viewer reaches the agent,
// the relay, or is reached by the agent over a real link, by addresses that are not loopback.
class AcrossNamespacesTest : public ::testing::TestWithParam<Path> {};

TEST_P(AcrossNamespacesTest, ThePictureArrivesTheInputReachesTheAgentAndTheEndIsClean) {
    std::unique_ptr<Rig> rig;
    try {
        rig = std::make_unique<Rig>("session-namespaces-" + pathName(GetParam()), RigNetwork::Namespaces);
    } catch (const NamespacesUnavailable& e) {
        GTEST_SKIP() << "no network namespaces here: " << e.what();
    }
    runWholeSession(*rig, GetParam());
    // The launcher found its address on the link and told the main server.
    EXPECT_TRUE(rig->service().output().contains(std::string("main 670 IP=") + NamespacePair::kOperatorAddress + "|"))
        << rig->service().output().text();
}

INSTANTIATE_TEST_SUITE_P(Paths, AcrossNamespacesTest, ::testing::Values(Path::Direct, Path::Relay, Path::Listening),
                         [](const auto& info) { return pathName(info.param); });

INSTANTIATE_TEST_SUITE_P(Paths, SessionTest, ::testing::Values(Path::Direct, Path::Relay, Path::Listening),
                         [](const auto& info) { return pathName(info.param); });

}  // namespace
}  // namespace rurovaz::integration
