// An agent with two monitors: the operator asks the viewer to show the second monitor in a window of its own
// (command 40054), the viewer selects the main monitor for itself and asks the launcher, which starts a second
// viewer through the relay under the second-monitor ID; that viewer selects the second monitor. Each window shows
// its agent's picture; the second viewer's end leaves the first one running.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "platform/ipc/WindowTarget.h"
#include "tests/integration/support/Rig.h"
#include "tests/integration/support/ScreenPicture.h"
#include "tests/integration/support/SessionPaths.h"
#include "tests/support/Eventually.h"
#include "tests/support/TempDir.h"

namespace rurovaz::integration {
namespace {

constexpr uint32_t kShowSecondMonitorElsewhere = 40054;
// '_' and the first ten characters of the padded ID.
constexpr const char* kSecondMonitorId = "_e2e@@@@@@@";

// The agent's record holds the client message, given as hex, as one of its lines.
bool recorded(const Rig& rig, size_t agent, const std::string& hex) {
    std::istringstream lines(test::fileContents(rig.recordFolder() / ("agent-" + std::to_string(agent) + ".rec")));
    for (std::string line; std::getline(lines, line);) {
        if (line == hex) {
            return true;
        }
    }
    return false;
}

// The picture shown whole somewhere on the screen, apart from its first row of blocks.
bool pictureShown(Rig& rig, const QImage& picture, int blockWidth, int blockHeight) {
    return test::eventually([&] {
        const QImage screen = rig.display().grab();
        const std::optional<QPoint> at = locatePicture(screen, picture, blockWidth, blockHeight);
        return at && shownShare(screen, picture, *at, blockHeight) > 0.99;
    });
}

TEST(SecondMonitorTest, ASecondViewerShowsTheSecondMonitorThroughTheRelay) {
    Rig rig("second-monitor");
    rig.startService();
    ASSERT_TRUE(rig.startAndLogIn(kOperatorId)) << rig.log().text();

    // The two monitors' pictures, told apart by the size of their blocks.
    const QImage mainPicture = blockPicture(5, 4, 120, 100);
    const QImage secondPicture = blockPicture(4, 3, 90, 70);
    savePicture(mainPicture, rig.recordFolder() / "main.png");
    savePicture(secondPicture, rig.recordFolder() / "second.png");
    ASSERT_EQ(
        startSession(rig, Path::Relay,
                     {"--monitors", "2", "--name", "agent-pc", "--png", (rig.recordFolder() / "main.png").string()}),
        "");
    ASSERT_TRUE(rig.service().output().awaitLine(std::string("RelayID=") + kPaddedId));
    ASSERT_TRUE(rig.log().awaitLine("Monitor Count 2")) << rig.log().text();
    ASSERT_TRUE(pictureShown(rig, mainPicture, 120, 100));

    // The remote PC's second connection waits at the relay under the second-monitor ID.
    std::vector<std::string> secondAgent = rig.agentAtRelay(kSecondMonitorId);
    secondAgent.insert(secondAgent.end(), {"--monitors", "2", "--name", "agent-pc-second", "--png",
                                           (rig.recordFolder() / "second.png").string()});
    rig.startAgent(secondAgent);
    const std::optional<platform::WindowInfo> viewer = rig.awaitEndpoint("QORA_Viewer");
    ASSERT_TRUE(viewer);
    platform::WindowTarget(*viewer).command(kShowSecondMonitorElsewhere, platform::Delivery::Post);

    EXPECT_TRUE(test::eventually([&] { return recorded(rig, 0, "642501"); }))
        << "the first viewer shows the main monitor";
    ASSERT_TRUE(rig.log().awaitLine("서브 모니터 뷰어 릴레이 서버 연결 성공")) << rig.log().text();
    const std::optional<std::string> report = rig.service().output().awaitLine("CMD=ConnectRelayServer");
    ASSERT_TRUE(report);
    EXPECT_NE(report->find(std::string("RelayID=") + kSecondMonitorId), std::string::npos) << *report;
    EXPECT_TRUE(test::eventually([&] { return rig.runningPrograms("Veskor").size() == 2; }));
    EXPECT_TRUE(test::eventually([&] { return recorded(rig, 1, "642502"); }))
        << "the second viewer shows the second monitor";
    EXPECT_TRUE(rig.awaitWindow("^agent-pc \\(Relay\\).* - Main Monitor - "));
    EXPECT_TRUE(rig.awaitWindow("^agent-pc-second \\(Relay\\).* - Sub Monitor - "));
    EXPECT_TRUE(pictureShown(rig, secondPicture, 90, 70));
    rig.screenshot("two-viewers");

    // The second connection ends: its viewer goes, the first stays with its session.
    rig.agent(1).process().kill();
    EXPECT_TRUE(test::eventually([&] { return rig.runningPrograms("Veskor").size() == 1; }));
    EXPECT_TRUE(rig.awaitNoWindow("^agent-pc-second "));
    EXPECT_TRUE(rig.findWindow("^agent-pc \\(Relay\\)"));

    rig.agent(0).process().kill();
    ASSERT_TRUE(rig.awaitEnded("Veskor"));
    EXPECT_TRUE(rig.service().output().awaitLine("CMD=ClientLogout"));
    EXPECT_TRUE(rig.awaitBackAtLogInWindow());
}

}  // namespace
}  // namespace rurovaz::integration
