// The session window's commands with Qt's offscreen platform, bytes read on the agent's socket: the hot keys on
// the view's key path, the toolbar it makes and the states it shows, and the closing questions.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>

#include "tests/support/LogCapture.h"
#include "tests/viewer/SessionFixture.h"
#include "tests/viewer/SessionWindowFixture.h"
#include "tests/viewer/XKeys.h"
#include "viewer/core/ViewerMessages.h"
#include "viewer/features/SessionEventRouter.h"
#include "viewer/features/ViewerTexts.h"

namespace rurovaz::viewer::test {
namespace {

// Sends key events, posted window messages and command numbers through a real session window, then
// checks the bytes that reach the agent's socket, the state the window and toolbar report, and the
// prompts it raised. Key events are delivered at once, while posted messages wait in the event
// loop, so the tests call processEvents before they look at the result. Expected bytes are
// compared in exact order, which also pins what must be sent before what. Tests that attach the
// window anew detach it first.
class SessionCommandsWindowTest : public SessionWindowTest {
protected:
    // The Qt key is 0 and no modifiers are set, so only the native scan code (the X keycode) and
    // the native virtual key (the keysym) tell the view which key this is.
    void key(XKey k, bool down) {
        QKeyEvent event(down ? QEvent::KeyPress : QEvent::KeyRelease, 0, Qt::NoModifier, k.keycode, k.keysym, 0);
        QApplication::sendEvent(view(), &event);
    }
    // The event loop runs while all three keys are still down, so whatever the hot key posted is
    // done before the first release. Without that pass the refresh could land after the releases
    // and the byte order the tests expect would change.
    void ctrlAltR() {
        key(kLeftCtrl, true);
        key(kLeftAlt, true);
        key(kR, true);
        QCoreApplication::processEvents();
        key(kR, false);
        key(kLeftAlt, false);
        key(kLeftCtrl, false);
        QCoreApplication::processEvents();
    }
    void running() {
        window.post(WindowMessage{message::kSessionRunning, 0, 0, nullptr});
        QCoreApplication::processEvents();
    }
};

TEST_F(SessionCommandsWindowTest, CtrlAltRRefreshesInsteadOfReachingTheAgent) {
    ctrlAltR();
    // Alt, Ctrl and Shift, left then right, are lifted at the agent before the command runs, so
    // the modifiers already sent do not stay pressed there. Keys that were never down are released
    // too.
    const std::vector<uint8_t> released = expectedKeyEvents(
        {{0xFFE9, false}, {0xFFE3, false}, {0xFFE1, false}, {0xFFEA, false}, {0xFFE4, false}, {0xFFE2, false}});
    // The whole exchange is 90 bytes: two presses (16), six releases (48), the request (10) and
    // the two real releases (16). Neither the press nor the release of R appears in it.
    std::vector<uint8_t> expected = expectedKeyEvents({{0xFFE3, true}, {0xFFE9, true}});
    expected.insert(expected.end(), released.begin(), released.end());
    expected.insert(expected.end(), {3, 0, 0, 0, 0, 0, 0, 0, 0, 0});  // full request, no ServerInit yet: 0 x 0
    const std::vector<uint8_t> lifted = expectedKeyEvents({{0xFFE9, false}, {0xFFE3, false}});
    expected.insert(expected.end(), lifted.begin(), lifted.end());
    EXPECT_EQ(received(expected.size()), expected);
}

// The number of key events is left open here; the test asks only that nothing but key events was
// sent and that R went down at the agent.
TEST_F(SessionCommandsWindowTest, WithUseHotKeyOffCtrlAltRDoesNothingLocally) {
    options.set(option::kUseHotKey, 0);
    ctrlAltR();
    session->rfb().sendExtension(3);  // a marker after the keys
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(processUntil([&] {
        const std::vector<uint8_t> more = received(1);
        bytes.insert(bytes.end(), more.begin(), more.end());
        // The marker is the pair 100, 3. Key events are 8 bytes each, so a size of 8n + 2 means
        // the pair stands after whole events, as in 6 events and the marker, 50 bytes; a match
        // inside an event does not end the wait.
        return bytes.size() >= 2 && bytes[bytes.size() - 2] == 100 && bytes.back() == 3 && bytes.size() % 8 == 2;
    }));
    bytes.resize(bytes.size() - 2);
    bool rDown = false;
    for (size_t at = 0; at < bytes.size(); at += 8) {
        EXPECT_EQ(bytes[at], 4) << "only KeyEvents before the marker";
        // Byte 1 of an event is its down flag and byte 7 the lowest byte of the symbol. With the
        // marker cut off the size is a multiple of 8, so at + 7 stays in range.
        rDown = rDown || (bytes[at + 1] == 1 && bytes[at + 7] == 'r');
    }
    EXPECT_TRUE(rDown);
}

// The file transfer button reports enabled even with no toolbar to show it, while a click on the
// control button reports false.
TEST_F(SessionCommandsWindowTest, AViewerForTheSecondMonitorHasNoToolbar) {
    SessionConfig config;
    config.subMonitor = true;
    SessionWindow subWindow;
    ViewerSession subSession(config, settings.cipher,
                             ViewerSession::Links{launcher, nullptr, features, subWindow, Clock::system()});
    subWindow.attach(subSession,
                     SessionCommandLinks{options, prompts, modules, featureCommands, SessionRights{}, true, nullptr});
    EXPECT_EQ(subWindow.toolbar(), nullptr);
    EXPECT_FALSE(subWindow.clickToolbarControl());
    EXPECT_TRUE(subWindow.fileTransferButtonEnabled());
    // subSession was declared after subWindow and is destroyed first, so the window lets go of it
    // here.
    subWindow.detach();
    ASSERT_NE(window.toolbar(), nullptr);
}

// Each click flips view-only, on then off. While the agent holds control the same command must
// leave the flag as it was, here false.
TEST_F(SessionCommandsWindowTest, TheToolbarFollowsTheControlHeldByTheAgent) {
    ViewerToolbar* toolbar = window.toolbar();
    ASSERT_NE(toolbar, nullptr);
    toolbar->clickControl();
    QCoreApplication::processEvents();
    EXPECT_TRUE(session->rfb().state().viewOnly);
    toolbar->clickControl();
    QCoreApplication::processEvents();
    EXPECT_FALSE(session->rfb().state().viewOnly);

    window.post(WindowMessage{message::kControlHeldByAgent, 1, 0, nullptr});
    QCoreApplication::processEvents();
    EXPECT_TRUE(toolbar->controlHeldByAgent());
    window.runCommand(40052);  // a click on the control button: ignored while the agent holds it
    EXPECT_FALSE(session->rfb().state().viewOnly);
    window.post(WindowMessage{message::kControlHeldByAgent, 0, 0, nullptr});
    QCoreApplication::processEvents();
    EXPECT_FALSE(toolbar->controlHeldByAgent());
}

// Running the command twice shows that it is a toggle, and the check mark is read from the popup
// while full screen is on.
TEST_F(SessionCommandsWindowTest, TheFullScreenCommandIsCheckedInThePopup) {
    window.runCommand(40029);
    EXPECT_TRUE(window.settings().fullScreen);
    const std::vector<MenuItem> screen = window.popupItems(0);
    const auto item = std::find_if(screen.begin(), screen.end(), [](const MenuItem& i) { return i.command == 40029; });
    ASSERT_NE(item, screen.end());
    EXPECT_TRUE(item->checked);
    window.runCommand(40029);
    EXPECT_FALSE(window.settings().fullScreen);
}

TEST_F(SessionCommandsWindowTest, ClosingAConnectedSessionAsksAndNoKeepsIt) {
    running();
    // The answer is set before close() because the question is asked and answered inside that
    // call; No makes close() return false.
    prompts.answer(false);
    EXPECT_FALSE(window.close());
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0], "ask: " + window.windowTitle().toStdString() + " " + text::k237CloseSession);
}

TEST_F(SessionCommandsWindowTest, AnEndedSessionClosesWithoutAsking) {
    // The session is running, the state in which close() asks, so the empty prompt list shows that
    // the posted close message takes a path without the question.
    running();
    ::rurovaz::test::LogCapture log;
    window.post(WindowMessage{message::kClose, 1, 0, nullptr});
    QCoreApplication::processEvents();
    EXPECT_TRUE(prompts.shown.empty());
    EXPECT_TRUE(log.contains("WM_CLOSE"));
}

// The same scale command is run in two rounds, first with saving off and then with it on. The
// values are written by detach(), so each round has to end with it before anything is checked.
TEST_F(SessionCommandsWindowTest, TheScaleIsSavedAtTeardownOnlyWithSaveScreenSize) {
    window.runCommand(40018);
    window.detach();
    EXPECT_EQ(options.get(option::kScaleNumerator), 1);  // nothing written
    EXPECT_EQ(IniFile::load(options.file()).find(RemoteSettings::kSection, "num"), std::nullopt);

    window.attach(*session,
                  SessionCommandLinks{options, prompts, modules, featureCommands, SessionRights{}, true, nullptr});
    // Turns saving on, which the first round lacked. The scale is then chosen again and reaches
    // the file as num 4 and den 3.
    window.runCommand(40072);
    window.runCommand(40018);
    window.detach();
    // Loaded afresh from disk, so the check covers what was written and not only the options held
    // in memory.
    const IniFile written = IniFile::load(options.file());
    EXPECT_EQ(written.read(RemoteSettings::kSection, "SaveScreenSize", ""), "1");
    EXPECT_EQ(written.read(RemoteSettings::kSection, "num", ""), "4");
    EXPECT_EQ(written.read(RemoteSettings::kSection, "den", ""), "3");
}

TEST_F(SessionCommandsWindowTest, EveryCommandTakenIsNotedOnTheTimelineByItsNumber) {
    struct NotedTimeline final : SessionTimeline {
        std::vector<std::string> notes;
        void noteEvent(TimelineEvent kind, std::string_view detail) override {
            EXPECT_EQ(kind, TimelineEvent::CommandSent);
            // The detail is a view, so it is copied into a string that outlives the call.
            notes.emplace_back(detail);
        }
    } timeline;
    // The window is attached again because the timeline is handed over only in the links given to
    // attach().
    window.detach();
    window.attach(*session, SessionCommandLinks{options, prompts, modules, featureCommands, SessionRights{}, true,
                                                nullptr, &timeline});
    window.runCommand(40018);
    // Placed between two valid commands, so the exact list below shows that an unknown number
    // leaves no note and does not stop the next one from being noted.
    window.runCommand(49999);  // no such command
    window.runCommand(40029);
    EXPECT_EQ(timeline.notes, (std::vector<std::string>{"command 40018", "command 40029"}));
}

TEST_F(SessionCommandsWindowTest, TheAgentsScreenHidingToggleRunsAsTheMenuCommand) {
    SessionEventRouter router;
    router.setFrame(&window);
    // The router only posts to the window; the command itself runs in the processEvents call that
    // follows.
    router.toggleScreenHiding();  // as the session thread hands on extension 24
    QCoreApplication::processEvents();
    // Six modifier releases (48 bytes) come before the two bytes of the extension, although no key
    // was pressed in this test.
    std::vector<uint8_t> expected = expectedKeyEvents(
        {{0xFFE9, false}, {0xFFE3, false}, {0xFFE1, false}, {0xFFEA, false}, {0xFFE4, false}, {0xFFE2, false}});
    expected.insert(expected.end(), {100, 24});
    EXPECT_EQ(received(expected.size()), expected);
    // The popup is read after the toggle, so its entry must already offer the opposite action.
    const std::vector<MenuItem> items = window.popupItems(1);
    const auto blanking =
        std::find_if(items.begin(), items.end(), [](const MenuItem& i) { return i.command == 40036; });
    ASSERT_NE(blanking, items.end());
    EXPECT_EQ(blanking->text, text::k259UnblankRemoteScreen);
}

}  // namespace
}  // namespace rurovaz::viewer::test
