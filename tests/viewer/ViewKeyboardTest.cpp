// The keyboard on the view with Qt's offscreen platform: X key events (their native keycode and symbol) on a
// named layout become the KeyEvents the agent receives, byte for byte; the focus rules and view-only state.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QWidget>

#include "tests/viewer/SessionFixture.h"
#include "tests/viewer/XKeys.h"
#include "viewer/ui/ViewKeyboard.h"

namespace rurovaz::viewer::test {
namespace {

// Sends Qt key, focus and window events to a view and compares the bytes that the session writes
// to its test stream with the expected KeyEvents. Each test calls attach first, which completes
// the handshake and builds the keyboard on a named layout. Taking the sent bytes also empties the
// record, so successive checks see only what came in between. The local keyboard used here reports
// its locks as off and synthesizes nothing, which keeps the results independent of the machine's
// real lock keys.
class LocksOff : public platform::LocalKeyboard {
public:
    bool capsLockOn() override { return false; }
    bool scrollLockOn() override { return false; }
    void synthesize(uint8_t, bool) override {}
};

constexpr bool kDown = true;
constexpr bool kUp = false;

class ViewKeyboardTest : public SessionFixture {
protected:
    void attach(const char* layout) {
        completeHandshake(makeConfig());
        // Owned by the frame, which deletes it as its child.
        view = new QWidget(&frame);
        keyboard = std::make_unique<ViewKeyboard>(
            *session, ViewKeyboard::Platform{platform::XkbLayout::fromNames(layout), std::make_unique<LocksOff>()},
            *view, frame, guard);
    }

    // Returns whether the view let the event through to its own handling.
    bool key(XKey k, bool down) {
        // Qt's own key code and modifiers stay empty, so the result has to come from the native
        // keycode and symbol.
        QKeyEvent event(down ? QEvent::KeyPress : QEvent::KeyRelease, 0, Qt::NoModifier, k.keycode, k.keysym, 0);
        // Qt creates events as accepted; clearing that first leaves acceptance to whoever handles
        // the event.
        event.ignore();
        return QApplication::sendEvent(view, &event);
    }
    void tap(XKey k) {
        key(k, kDown);
        key(k, kUp);
    }

    HandlerGuard guard{[] { ADD_FAILURE() << "a send failed"; }};
    QWidget frame;
    QWidget* view = nullptr;
    // Declared last and so destroyed first, while the view, frame and guard it was built with
    // still exist.
    std::unique_ptr<ViewKeyboard> keyboard;
};

TEST_F(ViewKeyboardTest, RightAndLeftCtrlKeepTheirSides) {
    attach("us");
    tap(kRightCtrl);
    tap(kLeftCtrl);
    EXPECT_EQ(stream.takeSent(), expectedKeyEvents({{0xFFE4, kDown}, {0xFFE4, kUp}, {0xFFE3, kDown}, {0xFFE3, kUp}}));
}

TEST_F(ViewKeyboardTest, CtrlCOnAUsLayout) {
    attach("us");
    key(kLeftCtrl, kDown);
    tap(kC);
    key(kLeftCtrl, kUp);
    // C travels as the letter 0x63 between the Ctrl events, not as a control character.
    EXPECT_EQ(stream.takeSent(), expectedKeyEvents({{0xFFE3, kDown}, {0x63, kDown}, {0x63, kUp}, {0xFFE3, kUp}}));
}

TEST_F(ViewKeyboardTest, AltGrQOnAGermanLayout) {
    attach("de");
    key(kAltGr, kDown);
    // AltGr reaches the agent as left Ctrl (0xFFE3) with right Alt (0xFFEA).
    EXPECT_EQ(stream.takeSent(), expectedKeyEvents({{0xFFE3, kDown}, {0xFFEA, kDown}}));
    key(kQWithAltGr, kDown);
    // Both modifiers are let go around the @ (0x40) and then pressed again, so the agent gets the
    // character with neither held. The release of the key below is wrapped the same way.
    EXPECT_EQ(stream.takeSent(),
              expectedKeyEvents({{0xFFE3, kUp}, {0xFFEA, kUp}, {0x40, kDown}, {0xFFE3, kDown}, {0xFFEA, kDown}}));
    key(kQWithAltGr, kUp);
    EXPECT_EQ(stream.takeSent(),
              expectedKeyEvents({{0xFFE3, kUp}, {0xFFEA, kUp}, {0x40, kUp}, {0xFFE3, kDown}, {0xFFEA, kDown}}));
    key(kAltGr, kUp);
    EXPECT_EQ(stream.takeSent(), expectedKeyEvents({{0xFFE3, kUp}, {0xFFEA, kUp}}));
}

TEST_F(ViewKeyboardTest, DeadAcuteThenEOnAGermanLayout) {
    attach("de");
    tap(kDeadAcute);
    tap(kE);
    // The dead key sends nothing by itself; with the E it becomes one é (0xE9), pressed and
    // released once.
    EXPECT_EQ(stream.takeSent(), expectedKeyEvents({{0xE9, kDown}, {0xE9, kUp}}));
}

TEST_F(ViewKeyboardTest, TabGoesToTheAgentNotToTheFocusChain) {
    attach("us");
    EXPECT_TRUE(key(kTab, kDown));
    EXPECT_EQ(stream.takeSent(), expectedKeyEvents({{0xFF09, kDown}}));
}

TEST_F(ViewKeyboardTest, ViewTakesTheFocusWithItsInputMethodOff) {
    attach("us");
    EXPECT_EQ(view->focusPolicy(), Qt::StrongFocus);
    // An input method could compose dead keys before they arrive here as key events.
    EXPECT_FALSE(view->testAttribute(Qt::WA_InputMethodEnabled));
}

TEST_F(ViewKeyboardTest, ViewLosingTheFocusSendsTabAndAltUp) {
    attach("us");
    QFocusEvent out(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
    QApplication::sendEvent(view, &out);
    // Both releases are sent although neither key was pressed here. After a local Alt+Tab the real
    // releases go to another window.
    EXPECT_EQ(stream.takeSent(), expectedKeyEvents({{0xFF09, kUp}, {0xFFE9, kUp}}));
}

TEST_F(ViewKeyboardTest, FrameLosingTheFocusReleasesEveryModifier) {
    attach("us");
    QEvent deactivate(QEvent::WindowDeactivate);
    QApplication::sendEvent(&frame, &deactivate);
    // The releases are sent without any key having been pressed, and in a fixed order: left Alt,
    // Ctrl and Shift, then right Alt, Ctrl and Shift.
    EXPECT_EQ(
        stream.takeSent(),
        expectedKeyEvents({{0xFFE9, kUp}, {0xFFE3, kUp}, {0xFFE1, kUp}, {0xFFEA, kUp}, {0xFFE4, kUp}, {0xFFE2, kUp}}));
}

TEST_F(ViewKeyboardTest, AWindowThatNeverTakesTheKeyboardBecomingActiveReleasesNothing) {
    attach("us");
    QWidget toolbar(&frame, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
    frame.show();
    QApplication::setActiveWindow(&frame);
    view->setFocus();
    QCoreApplication::processEvents();
    // Drops whatever showing and activating the frame sent, so the next check sees the toolbar's
    // effect alone.
    stream.takeSent();
    QApplication::setActiveWindow(&toolbar);  // as a platform that activates every window it shows does
    QCoreApplication::processEvents();
    EXPECT_TRUE(stream.takeSent().empty());
    // Any other window taking the activation from the frame lets go of the modifiers.
    QApplication::setActiveWindow(&frame);
    QCoreApplication::processEvents();
    stream.takeSent();
    QWidget other;
    other.show();
    QApplication::setActiveWindow(&other);
    QCoreApplication::processEvents();
    const std::vector<uint8_t> sent = stream.takeSent();
    const std::vector<uint8_t> released =
        expectedKeyEvents({{0xFFE9, kUp}, {0xFFE3, kUp}, {0xFFE1, kUp}, {0xFFEA, kUp}, {0xFFE4, kUp}, {0xFFE2, kUp}});
    // Searched for as one unbroken run, because the view losing the focus may send its own
    // releases before or after it.
    EXPECT_NE(std::search(sent.begin(), sent.end(), released.begin(), released.end()), sent.end());
}

TEST_F(ViewKeyboardTest, ViewOnlySendsNothing) {
    attach("us");
    // The agent names another operator as the controller: this viewer only watches.
    stream.give(Bytes().u8(100).u8(44).zeros(4).raw(agentCipher.seal(utf16("operator2"))).data);
    session->receiveMessage();
    // The silence checked below means something only once the session really is view-only.
    ASSERT_TRUE(session->state().viewOnly);
    stream.takeSent();

    key(kLeftCtrl, kDown);
    tap(kC);
    // Focus loss normally sends releases even with no key held, so these two events must be
    // silenced as well as the typed keys.
    QFocusEvent out(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
    QApplication::sendEvent(view, &out);
    QEvent deactivate(QEvent::WindowDeactivate);
    QApplication::sendEvent(&frame, &deactivate);
    EXPECT_TRUE(stream.takeSent().empty());
}

// A hot-key handler that takes Ctrl+Alt with any key, and keeps what it was asked.
struct CtrlAltTaker {
    std::vector<std::pair<uint8_t, HotKeyModifiers>> asked;
    bool operator()(uint8_t virtualKey, HotKeyModifiers held) {
        asked.emplace_back(virtualKey, held);
        // A true result takes the key from the agent. The request is recorded before this, so
        // refused keys are listed too.
        return held.ctrl && held.alt;
    }
};

TEST_F(ViewKeyboardTest, CtrlAltWithAKeyIsTakenAndNeitherTheKeyNorItsReleaseReachTheAgent) {
    attach("us");
    auto taker = std::make_shared<CtrlAltTaker>();
    // The handler shares the taker through the pointer, so the test can read what was asked
    // afterwards.
    keyboard->setHotKeyHandler([taker](uint8_t key, HotKeyModifiers held) { return (*taker)(key, held); });
    key(kLeftCtrl, kDown);
    key(kLeftAlt, kDown);
    tap(kC);
    key(kLeftAlt, kUp);
    key(kLeftCtrl, kUp);
    EXPECT_EQ(stream.takeSent(), expectedKeyEvents({{0xFFE3, kDown}, {0xFFE9, kDown}, {0xFFE9, kUp}, {0xFFE3, kUp}}));
    // One question for the whole sequence: the modifiers themselves and the release of C do not
    // ask.
    ASSERT_EQ(taker->asked.size(), 1u);
    // The handler gets the virtual key, a capital C, not the character 0x63 that would be sent.
    EXPECT_EQ(taker->asked[0].first, 'C');
}

TEST_F(ViewKeyboardTest, ModifiersHeldWhenTheFrameLostTheFocusCountNoMore) {
    attach("us");
    auto taker = std::make_shared<CtrlAltTaker>();
    keyboard->setHotKeyHandler([taker](uint8_t key, HotKeyModifiers held) { return (*taker)(key, held); });
    key(kLeftCtrl, kDown);
    key(kLeftAlt, kDown);
    QEvent deactivate(QEvent::WindowDeactivate);
    QApplication::sendEvent(&frame, &deactivate);  // Ctrl and Alt are let go of in another window
    key(kC, kDown);
    ASSERT_EQ(taker->asked.size(), 1u);
    // Losing the window's activation cleared the held state, so C arrives as a plain key even
    // though no release of Ctrl or Alt was seen.
    EXPECT_EQ(taker->asked[0].second, HotKeyModifiers{});
}

TEST_F(ViewKeyboardTest, AltGrIsNoCtrlAltForTheHotKeys) {
    attach("de");
    auto taker = std::make_shared<CtrlAltTaker>();
    keyboard->setHotKeyHandler([taker](uint8_t key, HotKeyModifiers held) { return (*taker)(key, held); });
    key(kAltGr, kDown);
    key(kQWithAltGr, kDown);
    key(kQWithAltGr, kUp);
    key(kAltGr, kUp);
    const std::vector<uint8_t> sent = stream.takeSent();
    const std::vector<uint8_t> at = expectedKeyEvents({{0x40, kDown}});
    EXPECT_NE(std::search(sent.begin(), sent.end(), at.begin(), at.end()), sent.end()) << "AltGr+Q makes @";
    ASSERT_EQ(taker->asked.size(), 1u);
    // AltGr is sent to the agent as Ctrl and Alt but must not count as them here; otherwise this
    // handler would take the key and no @ would be sent.
    EXPECT_EQ(taker->asked[0].second, HotKeyModifiers{});
}

}  // namespace
}  // namespace rurovaz::viewer::test
