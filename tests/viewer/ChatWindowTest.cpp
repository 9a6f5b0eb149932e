// The chat window on Qt's offscreen platform: opening by the agent's texts and the start signal, the lines each
// way with their labels, times and colours, the input's limits, the controls' places, and closing.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QRegularExpression>
#include <QTextBlock>

#include "tests/support/Eventually.h"
#include "tests/viewer/ChatDoubles.h"
#include "viewer/features/CommandNumbers.h"

namespace rurovaz::viewer::test {
namespace {

// Drives the chat controller and its window with real Qt widgets. Texts enter through the
// controller's received() or the window's input, and the results are read from the history
// document and from what the rig's doubles recorded: chats sent, commands run and sound devices
// opened. Key presses are sent straight to the widget, so they are handled before this helper
// returns. The window is null until a text or open() creates it, and null again once the close
// timer has fired, so each test checks the pointer before using it.
void pressKey(QWidget* widget, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(widget, &press);
}

class ChatWindowTest : public ::testing::Test {
protected:
    ChatWindowTest() {
        // The view gets a known size and place because the chat window is positioned from its
        // lower right corner.
        view.setGeometry(100, 100, 800, 600);
        view.show();
        other.setGeometry(0, 0, 100, 100);
    }

    ChatWindow* window() { return rig.controller.window(); }
    QString history() { return window()->history()->toPlainText(); }
    // The colour of the history's text at the start of `text`.
    QColor colourAt(const QString& text) {
        // A cursor's charFormat() describes the character before its position, hence the + 1: for
        // a text at index 0, position 1 reads the format of its first character.
        QTextCursor cursor(window()->history()->document());
        cursor.setPosition(history().indexOf(text) + 1);
        return cursor.charFormat().foreground().color();
    }
    // Another window takes the focus, so the chat is in the background.
    void moveToBackground() {
        other.show();
        other.activateWindow();
        // The change of active window arrives as an event, so it has to be processed before the
        // test goes on.
        QApplication::processEvents();
    }

    QWidget view;
    QWidget other;
    // Declared after the view whose address it takes, so the rig is destroyed first.
    ChatRig rig{&view};
};

TEST_F(ChatWindowTest, TheStartSignalOpensTheWindowWithoutALineOrASound) {
    rig.controller.received(kChatStartSignal);
    ASSERT_NE(window(), nullptr);
    EXPECT_TRUE(window()->isVisible());
    EXPECT_EQ(rig.commands, std::vector<uint32_t>{command::kChat});
    EXPECT_TRUE(history().isEmpty());

    // Again while another window has the focus: still no line and no sound.
    moveToBackground();
    rig.controller.received(kChatStartSignal);
    // The signal runs the chat command a second time although the window is already open.
    EXPECT_EQ(rig.commands.size(), 2u);
    EXPECT_TRUE(history().isEmpty());
    EXPECT_EQ(rig.devices.opened, 0);

    // A real line now plays the chime, once.
    rig.controller.received("hello");
    // Playing is waited for with a poll instead of being checked at once. The single opened device
    // then belongs to this line, since the count was still 0 after both signals.
    EXPECT_TRUE(rurovaz::test::eventually([&] { return rig.devices.frames > 0; }));
    EXPECT_EQ(rig.devices.opened, 1);
}

TEST_F(ChatWindowTest, LinesEachWayCarryTheirLabelTimeAndColour) {
    rig.controller.received("안녕하세요");
    ASSERT_NE(window(), nullptr);
    window()->input()->setPlainText("hi there");
    pressKey(window()->input(), Qt::Key_Return);

    // The line feed is added on sending; the input held only "hi there".
    EXPECT_EQ(rig.channel.chats, std::vector<std::string>{"hi there\n"});
    EXPECT_TRUE(window()->input()->toPlainText().isEmpty());
    // The received text stands directly before the next heading because it is shown as it came,
    // without a line feed. The sent line ends with the one that sending added.
    const QRegularExpression lines(
        "^받은 말 \\(\\d\\d:\\d\\d:\\d\\d\\) :\\n안녕하세요보낸 말 \\(\\d\\d:\\d\\d:\\d\\d\\) :\\nhi there\\n$");
    EXPECT_TRUE(lines.match(history()).hasMatch()) << history().toStdString();
    EXPECT_EQ(colourAt("받은 말"), QColor(Qt::black));
    EXPECT_EQ(colourAt("안녕하세요"), QColor(Qt::black));
    EXPECT_EQ(colourAt("보낸 말"), QColor(Qt::blue));
    EXPECT_EQ(colourAt("hi there"), QColor(Qt::blue));
    // The agent's text made the chat command run first: the window was opened through it.
    EXPECT_EQ(rig.commands, std::vector<uint32_t>{command::kChat});
    EXPECT_EQ(rig.devices.opened, 0) << "the window was in front";
}

TEST_F(ChatWindowTest, TheInputTakes256CharactersAndSendsOnlyWhenItHoldsText) {
    rig.controller.open();
    ChatWindow* chat = window();
    ASSERT_NE(chat, nullptr);
    EXPECT_FALSE(chat->sendButton()->isEnabled());
    chat->input()->setPlainText(QString(300, 'k'));
    // Text set by the program is cut as well, not just typed text: 300 characters leave the first
    // 256.
    EXPECT_EQ(chat->input()->toPlainText(), QString(256, 'k'));
    EXPECT_TRUE(chat->sendButton()->isEnabled());
    chat->sendButton()->click();
    EXPECT_EQ(rig.channel.chats, std::vector<std::string>{std::string(256, 'k') + "\n"});
    // Sending empties the input, and that disables the button again.
    EXPECT_FALSE(chat->sendButton()->isEnabled());
    // Alt+S sends too; an empty input sends nothing.
    pressKey(chat->input(), Qt::Key_S, Qt::AltModifier);
    chat->input()->setPlainText("x");
    pressKey(chat->input(), Qt::Key_S, Qt::AltModifier);
    // One chat from the button and one from "x". A send from the empty input would make three.
    EXPECT_EQ(rig.channel.chats.size(), 2u);
    EXPECT_EQ(rig.channel.chats.back(), "x\n");
}

TEST_F(ChatWindowTest, ControlsSitAtTheirPlacesInARoundedWindowAtTheViewsCorner) {
    rig.controller.open();
    ChatWindow* chat = window();
    ASSERT_NE(chat, nullptr);
    EXPECT_EQ(chat->size(), QSize(300, 385));
    const struct {
        const char* what;
        QWidget* widget;
        QRect place;
    } controls[] = {
        {"history", chat->history(), QRect(1, 27, 298, 278)},
        {"input", chat->input(), QRect(1, 310, 230, 70)},
        {"close", chat->closeButton(), QRect(273, 4, 18, 18)},
        {"minimise", chat->minimiseButton(), QRect(253, 4, 18, 18)},
        {"send", chat->sendButton(), QRect(236, 322, 58, 47)},
    };
    for (const auto& c : controls) {
        EXPECT_EQ(c.widget->geometry(), c.place) << c.what;
    }
    EXPECT_FALSE(chat->mask().contains(QPoint(0, 0))) << "the corner is cut";
    // The last pixel of a 300 x 385 window is (299, 384), so the opposite corner is cut too.
    EXPECT_FALSE(chat->mask().contains(QPoint(299, 384)));
    EXPECT_TRUE(chat->mask().contains(QPoint(9, 0)));
    EXPECT_TRUE(chat->mask().contains(QPoint(150, 200)));
    EXPECT_EQ(chat->windowTitle(), QString("내 컴퓨터 채팅창 : 원격-PC"));
    const QPoint viewCorner = view.mapToGlobal(QPoint(view.width(), view.height()));
    // QRect::bottomRight() is the last pixel inside the rectangle, hence the + (1, 1). For a view
    // corner at (900, 700) the last pixel of the chat's frame is (894, 694), which leaves a gap of
    // 5 each way.
    EXPECT_EQ(chat->frameGeometry().bottomRight() + QPoint(1, 1), viewCorner - QPoint(5, 5));
}

TEST_F(ChatWindowTest, ClosingDiscardsTheHistory) {
    rig.controller.received("first");
    ChatWindow* chat = window();
    ASSERT_NE(chat, nullptr);
    chat->closeButton()->click();
    EXPECT_FALSE(chat->closeButton()->isEnabled());
    EXPECT_FALSE(chat->minimiseButton()->isEnabled());
    EXPECT_FALSE(chat->sendButton()->isEnabled());
    // The click only disables the buttons and starts the timer; the controller keeps the window
    // until the timer fires.
    EXPECT_EQ(window(), chat) << "open for its 50 ms";
    auto* timer = chat->findChild<QTimer*>(ChatWindow::kCloseTimerName);
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(timer->interval(), 50);
    // Fires the timer by hand instead of waiting. The direct connection runs its handlers before
    // this call returns, so the window is already gone on the next line, and the test must ask
    // window() again from here on.
    QMetaObject::invokeMethod(timer, "timeout", Qt::DirectConnection);
    EXPECT_EQ(window(), nullptr);

    rig.controller.received("second");
    ASSERT_NE(window(), nullptr);
    EXPECT_FALSE(history().contains("first"));
    EXPECT_TRUE(history().contains("second"));
}

}  // namespace
}  // namespace rurovaz::viewer::test
