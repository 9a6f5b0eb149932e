// "SendAltTab" with the real capture library beside the program, on an X server of its own without a window
// manager (one would hold Alt+Tab itself): the capture is in place while the view has the focus, and switching it
// off lets go of Tab and Alt on the remote side before it goes.
#include <gtest/gtest.h>

#include <QApplication>

#include "tests/support/DisplayQtMain.h"
#include "tests/viewer/SessionWindowFixture.h"
#include "tools/agent-sim/InputRecord.h"

namespace rurovaz::viewer::test {
namespace {

class AltTabOnDisplayTest : public AgentWindowFixture {
protected:
    void SetUp() override {
        AgentWindowFixture::SetUp();
        window.registerEndpoint();  // the library reports to this process's frame window
        agentsim::AgentOptions options;
        options.inputRecordPath = record.string();
        startAgent(options);
        window.activateWindow();
        view()->setFocus();
        ASSERT_TRUE(processUntil([this] { return view()->hasFocus(); }));
    }

    std::filesystem::path record = folder.path() / "input.rec";
};

TEST_F(AltTabOnDisplayTest, TheCaptureFollowsSendAltTabAndTheFocusAndItsEndLiftsTabAndAlt) {
    ASSERT_FALSE(window.altTabCaptureInstalled());
    window.runCommand(40074);
    EXPECT_EQ(options.get(option::kSendAltTab), 1);
    ASSERT_TRUE(window.altTabCaptureInstalled());
    // The view losing the focus removes it, getting the focus back puts it in place again.
    view()->clearFocus();
    ASSERT_TRUE(processUntil([this] { return !window.altTabCaptureInstalled(); }));
    view()->setFocus();
    ASSERT_TRUE(processUntil([this] { return window.altTabCaptureInstalled(); }));

    window.runCommand(40074);
    EXPECT_EQ(options.get(option::kSendAltTab), 0);
    EXPECT_FALSE(window.altTabCaptureInstalled());
    // After the modifier release of the command itself: Tab up, then Alt up.
    const std::vector<agentsim::InputEvent> expectedTail{agentsim::InputEvent::key(false, 0xFF09),
                                                         agentsim::InputEvent::key(false, 0xFFE9)};
    std::vector<agentsim::InputEvent> events;
    ASSERT_TRUE(processUntil([&] {
        events = agentsim::readInputRecord(record);
        return events.size() >= 2 && std::vector(events.end() - 2, events.end()) == expectedTail;
    }));
}

}  // namespace
}  // namespace rurovaz::viewer::test

int main(int argc, char** argv) { return rurovaz::test::runTestsOnVirtualDisplay(argc, argv, {}); }
