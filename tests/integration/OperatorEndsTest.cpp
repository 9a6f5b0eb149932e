// The operator ends the session from the viewer's toolbar: the disconnect button asks first; "Yes" ends the viewer
// and brings the launcher's log-in window back, "No" leaves the session as it was.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/integration/support/Rig.h"
#include "tests/integration/support/SessionPaths.h"
#include "tests/support/Eventually.h"
#include "tools/agent-sim/InputRecord.h"
#include "viewer/ui/ToolbarLayout.h"

namespace rurovaz::integration {
namespace {

namespace layout = viewer::toolbar_layout;

// Passed to layout::iconButton as the button's index, so it has to follow the toolbar's order: if
// the buttons are rearranged there, the click below lands on another one.
constexpr int kDisconnectButton = 6;

struct AnswerCase {
    // Becomes part of both the rig's name and the test's name, so it has to be unique and hold
    // only letters, digits and underscores.
    const char* name;
    bool yes;
};

class OperatorEndsTest : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(OperatorEndsTest, TheDisconnectButtonAsksAndEndsTheSessionOnlyOnYes) {
    Rig rig(std::string("operator-ends-") + GetParam().name);
    rig.startService();
    ASSERT_TRUE(rig.startAndLogIn(kOperatorId)) << rig.log().text();
    ASSERT_EQ(startSession(rig, Path::Direct, {"--name", "agent-pc"}), "");
    const std::optional<ScreenWindow> session = rig.awaitWindow("^agent-pc \\(Direct\\)");
    ASSERT_TRUE(session) << rig.log().text();
    // The click is worked out from this area, so the window has to be at rest first.
    ASSERT_TRUE(rig.awaitSettled(session->area));

    // The toolbar sits at the top centre of the session window.
    const QPoint toolbar = session->area.topLeft() + QPoint((session->area.width() - layout::kBarWidth) / 2, 0);
    // The place is relative to the bar's corner, and half its size is added to hit the middle: x
    // 100 and width 20 give a click 110 pixels from the bar's left edge.
    const layout::Place disconnect = layout::iconButton(kDisconnectButton);
    rig.click(toolbar + QPoint(disconnect.x + disconnect.width / 2, disconnect.y + disconnect.height / 2));
    const std::optional<std::string> asked = rig.log().awaitLine("message box: ");
    ASSERT_TRUE(asked) << rig.log().text();
    EXPECT_NE(asked->find("원격제어를 종료하시겠습니까?"), std::string::npos) << *asked;
    // The launcher's log-in window has the same title, but it is hidden while the operator is
    // logged in, so the match here is the question.
    const std::optional<ScreenWindow> box = rig.awaitWindow("^Veskor$");
    ASSERT_TRUE(box);
    rig.screenshot("question");
    rig.focus(*box);
    rig.pressKey(GetParam().yes ? kReturnKey : kEscapeKey);

    // The viewer's end is awaited first, because the check for its last log line looks only once;
    // the launcher's "End Viewer" may come later and is awaited.
    if (GetParam().yes) {
        ASSERT_TRUE(rig.awaitEnded("Veskor")) << rig.log().text();
        EXPECT_TRUE(rig.log().contains("Remote Viewer : Viewer Thread End"));
        EXPECT_TRUE(rig.log().awaitLine("End Viewer"));
        EXPECT_TRUE(rig.awaitBackAtLogInWindow());
        EXPECT_EQ(rig.agent(0).process().waitExit(), 0) << "the agent saw the viewer go";
        rig.screenshot("again");
        return;
    }
    ASSERT_TRUE(rig.awaitNoWindow("^Veskor$")) << "the question has gone";
    // The session goes on: it still takes the operator's keys.
    rig.click(session->area.center());
    rig.type("k");
    // The record is read afresh on each try, and the release of 'k' is counted, not its press: one
    // release means the whole keystroke arrived, exactly once.
    EXPECT_TRUE(test::eventually([&] {
        const std::vector<agentsim::InputEvent> received = agentsim::readInputRecord(rig.agentInputRecord(0));
        return std::count(received.begin(), received.end(), agentsim::InputEvent::key(false, 'k')) == 1;
    }));
    // These two look only once, so they come after the key has arrived, when a wrongly ended
    // session would have had time to show.
    EXPECT_EQ(rig.runningPrograms("Veskor").size(), 1u);
    EXPECT_FALSE(rig.log().contains("End Viewer"));
}

INSTANTIATE_TEST_SUITE_P(Answers, OperatorEndsTest, ::testing::Values(AnswerCase{"yes", true}, AnswerCase{"no", false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace rurovaz::integration
