// The remote PC goes away before the session is whole: in the middle of the viewer's hand-shake, or in the middle
// of an update. Whatever the stage, the viewer ends, the launcher logs out and shows its log-in window again,
// painted, and no viewer is left running. (The end in a running session is the last step of every session case.)
#include <gtest/gtest.h>

#include <fstream>

#include "tests/integration/support/Rig.h"
#include "tests/integration/support/SessionPaths.h"

namespace rurovaz::integration {
namespace {

enum class Stage { Handshake, MidUpdate };

struct GoneCase {
    Stage stage;
    Path path;
};

std::string caseName(const GoneCase& c) {
    return std::string(c.stage == Stage::Handshake ? "handshake" : "mid_update") + "_" + pathName(c.path);
}

class AgentGoneTest : public ::testing::TestWithParam<GoneCase> {};

TEST_P(AgentGoneTest, TheViewerEndsAndTheLauncherIsBackAtItsLogInWindow) {
    const GoneCase& c = GetParam();
    Rig rig("gone-" + caseName(c));
    rig.startService(serviceOptionsFor(rig, c.path));
    ASSERT_TRUE(rig.startAndLogIn(kOperatorId)) << rig.log().text();

    std::vector<std::string> agentOptions{"--quit-in-handshake"};
    if (c.stage == Stage::MidUpdate) {
        // Two whole updates of the moving pattern, then half of the third.
        const std::filesystem::path script = rig.recordFolder() / "cut.txt";
        std::ofstream(script) << "after 2\ncut\n";
        agentOptions = {"--script", script.string()};
    }
    ASSERT_EQ(startSession(rig, c.path, agentOptions), "");

    Tool& agent = rig.agent(0);
    if (c.stage == Stage::Handshake) {
        ASSERT_TRUE(agent.output().awaitLine("the hand-shake ends")) << agent.output().text();
    } else {
        ASSERT_TRUE(agent.output().awaitLine("update cut after")) << agent.output().text();
        EXPECT_TRUE(rig.log().contains("Log : Send Message3")) << "the hand-shake was over";
    }
    EXPECT_EQ(agent.process().waitExit(), 0) << agent.output().text();

    ASSERT_TRUE(rig.awaitEnded("Veskor")) << rig.log().text();
    EXPECT_TRUE(rig.log().contains("Remote Viewer : Viewer Thread End")) << "the viewer ended its own way";
    EXPECT_TRUE(rig.log().awaitLine("End Viewer"));
    EXPECT_TRUE(rig.service().output().awaitLine("CMD=ClientLogout"));
    EXPECT_TRUE(rig.awaitNoWindow("^원격지 컴퓨터 연결중$"));
    EXPECT_TRUE(rig.awaitBackAtLogInWindow());
    rig.screenshot("again");
    EXPECT_EQ(rig.runningPrograms("Lanmara").size(), 1u) << "the launcher stays, at its log-in window";
}

INSTANTIATE_TEST_SUITE_P(
    Stages, AgentGoneTest,
    ::testing::Values(GoneCase{Stage::Handshake, Path::Direct}, GoneCase{Stage::Handshake, Path::Relay},
                      GoneCase{Stage::Handshake, Path::Listening}, GoneCase{Stage::MidUpdate, Path::Direct},
                      GoneCase{Stage::MidUpdate, Path::Relay}, GoneCase{Stage::MidUpdate, Path::Listening}),
    [](const auto& info) { return caseName(info.param); });

}  // namespace
}  // namespace rurovaz::integration
