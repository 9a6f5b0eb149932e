// The process-list dialog and the drawing tool on a real X server (Xvfb with a window manager), over a stand-in
// for the view window: their rows, buttons, place and pictures as the screen shows them. The screenshots stay in
// the build folder (screenshots/) for a person to look at.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTreeWidget>
#include <cstdio>
#include <filesystem>

#include "common/core/Clock.h"
#include "common/core/Exception.h"
#include "platform/system/ProgramFolder.h"
#include "tests/support/Eventually.h"
#include "tests/viewer/CommandDoubles.h"
#include "tests/viewer/ScreenPictures.h"
#include "viewer/features/ViewerTexts.h"
#include "viewer/ui/DrawingToolLayout.h"
#include "viewer/ui/DrawingToolWindow.h"
#include "viewer/ui/ProcessListWindow.h"

namespace rurovaz::viewer::test {
namespace {

using ::testing::ElementsAre;

// Stands in for the connection and keeps what was sent. Both kinds of extension land in
// `extensions` in sending order, but only sealed ones add a payload to `sealed`, so the two lists'
// indexes need not match.
class RecordingAgent final : public RemoteInput, public AgentRecords {
public:
    void sendKeySymbol(uint32_t, bool) override {}
    void sendExtension(uint8_t subtype) override { extensions.push_back(subtype); }
    void sendSealedExtension(uint8_t subtype, std::span<const uint8_t> payload) override {
        extensions.push_back(subtype);
        sealed.emplace_back(payload.begin(), payload.end());
    }

    std::vector<uint8_t> extensions;
    std::vector<std::vector<uint8_t>> sealed;
};

// A connection that has gone: every send fails.
class GoneAgent final : public RemoteInput, public AgentRecords {
public:
    void sendKeySymbol(uint32_t, bool) override {}
    void sendExtension(uint8_t) override { throw Exception("connection gone"); }
    void sendSealedExtension(uint8_t, std::span<const uint8_t>) override { throw Exception("connection gone"); }
};

// Fills the view with one flat colour, 0x3b6e4f, which the process-list test uses to tell the view
// from a dialog drawn over it.
class PaintedView : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(0x3b, 0x6e, 0x4f));
        painter.setPen(Qt::white);
        painter.setFont(QFont("Sans", 28));
        painter.drawText(rect(), Qt::AlignCenter, "remote desktop");
    }
};

class ToolWindowsOnDisplayTest : public ::testing::Test {
protected:
    void SetUp() override {
        view.setGeometry(100, 80, 900, 640);
        view.show();
        ASSERT_TRUE(processUntil([&] { return view.isVisible(); }));
    }

    // Whether the screen shows the part `area` of `picture` (data/viewer) with its top left at `origin`.
    static bool shows(const QImage& shot, const char* picture, QRect area, QPoint origin) {
        return screenShows(shot, viewerPicture(picture), area, origin);
    }

    // Delivers a press with no release, straight to the widget and not through the X server.
    // sendEvent returns after the handlers have run, so callers can check the result on the next
    // line.
    static void click(QWidget* widget, QPoint at) {
        QMouseEvent press(QEvent::MouseButtonPress, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(widget, &press);
    }

    PaintedView view;
    RecordingAgent agent;
    ScriptedPrompts prompts;
};

TEST_F(ToolWindowsOnDisplayTest, ProcessListShowsTheRemoteProcesses) {
    ProcessListWindow window(&view, [] { ADD_FAILURE() << "the session ended"; });
    // The window comes first because the list takes a reference to it; connect() then gives the
    // window its way back to the list. The agent is passed twice since one object plays both
    // RemoteInput and AgentRecords.
    RemoteProcessList list({agent, agent, prompts, Clock::system(), window}, "CP949");
    window.connect(list);
    // Three names, each ended by a colon, give two rows: RUROVazServer.exe is left out, so the
    // third name becomes row 1.
    list.received("explorer.exe:RUROVazServer.exe:메모장.exe:");
    ASSERT_NE(window.dialog(), nullptr);
    ProcessListDialog& dialog = *window.dialog();
    // The focus check below needs the active window: Qt reports hasFocus() only there, and the
    // window manager may activate the dialog some time after it is shown.
    ASSERT_TRUE(processUntil([&] { return dialog.isVisible() && dialog.isActiveWindow(); }));

    EXPECT_EQ(dialog.windowTitle(), QString::fromUtf8(text::k252RemoteProcesses));
    EXPECT_EQ(dialog.rows()->headerItem()->text(0), QString::fromUtf8(text::k253ProcessName));
    ASSERT_EQ(dialog.rows()->topLevelItemCount(), 2);
    EXPECT_EQ(dialog.rows()->topLevelItem(0)->text(0), "explorer.exe");
    EXPECT_EQ(dialog.rows()->topLevelItem(1)->text(0), QString::fromUtf8("메모장.exe"));
    // The column leaves room for a vertical scroll bar and 4 pixels more: with a width of 300 and
    // a 16-pixel bar it would be 280.
    EXPECT_EQ(dialog.rows()->columnWidth(0),
              dialog.rows()->width() - dialog.style()->pixelMetric(QStyle::PM_ScrollBarExtent) - 4);
    EXPECT_EQ(dialog.refreshButton()->text(), QString::fromUtf8("새로고침(&R)"));
    EXPECT_EQ(dialog.endButton()->text(), QString::fromUtf8("강제종료(&E)"));
    EXPECT_TRUE(dialog.refreshButton()->hasFocus());
    dialog.rows()->setCurrentItem(dialog.rows()->topLevelItem(1));
    // On the screen the selected row is drawn over the view, not the view's green.
    const QWidget* rowArea = dialog.rows()->viewport();
    const QPoint selectedRow =
        rowArea->mapToGlobal(dialog.rows()->visualItemRect(dialog.rows()->topLevelItem(1)).center());
    QImage shot;
    // Painting reaches the screen some time after setCurrentItem, so a new screenshot is taken
    // each round. The mask drops the alpha byte, leaving red, green and blue to compare.
    const bool painted = processUntil([&] {
        shot = screenNow();
        return (shot.pixel(selectedRow) & 0xFFFFFF) != 0x3b6e4f &&
               (shot.pixel(selectedRow) & 0xFFFFFF) == (dialog.palette().highlight().color().rgb() & 0xFFFFFF);
    });
    saveScreenshot(shot, "veskor-process-list.png");
    EXPECT_TRUE(painted) << "the selected row on the screen";

    // The answer must be ready before the click, as the record is checked right after click()
    // returns. The exact match also shows that opening and filling the list sent nothing.
    prompts.answer(true);
    dialog.endButton()->click();
    EXPECT_THAT(agent.extensions, ElementsAre(RemoteProcessList::kEndProcess));
    EXPECT_FALSE(dialog.refreshButton()->isEnabled());
    EXPECT_FALSE(dialog.endButton()->isEnabled());

    // The list counts as closed at once, but the window may let go of its dialog only when events
    // run, hence the wait.
    dialog.close();
    EXPECT_FALSE(list.open());
    EXPECT_TRUE(processUntil([&] { return window.dialog() == nullptr; }));
}

TEST_F(ToolWindowsOnDisplayTest, DrawingToolSitsBesideTheViewsRightEdge) {
    namespace layout = drawing_layout;
    DrawingToolWindow window(&view, platform::programFolder(), [] { ADD_FAILURE() << "the session ended"; });
    DrawingTool tool(agent, window);
    window.connect(tool);
    tool.open();
    ASSERT_NE(window.dialog(), nullptr);
    DrawingToolDialog& dialog = *window.dialog();
    const QPoint viewTopRight = view.mapToGlobal(QPoint(view.width(), 0));
    // The tool is 74 wide, so starting 104 left of the view's right edge leaves a 30-pixel gap,
    // the same as at the top. A view whose top right is (1000, 80) puts it at (896, 110).
    const QPoint expectedPlace(viewTopRight.x() - 104, viewTopRight.y() + 30);
    const QRect whole(0, 0, layout::kWidth, layout::kHeight);
    QImage shot;
    const bool shown = processUntil([&] {
        shot = screenNow();
        return dialog.isVisible() && shows(shot, "drawing_tool.png", whole, dialog.mapToGlobal(QPoint(0, 0)));
    });
    EXPECT_TRUE(shown) << "the tool's picture on the screen";
    EXPECT_EQ(dialog.size(), QSize(74, 162));
    EXPECT_EQ(dialog.windowTitle(), "Tool");
    // The window manager may put the frame there, or the client area: either way, the place the tool asked for.
    EXPECT_TRUE(dialog.frameGeometry().topLeft() == expectedPlace || dialog.pos() == expectedPlace)
        << dialog.frameGeometry().x() << "," << dialog.frameGeometry().y();

    // Buttons count from 0, so this is the second one. Its press sends 14, and the exact match
    // shows that open() sent nothing before it.
    const layout::Place second = layout::button(1);
    click(&dialog, QPoint(second.x + 5, second.y + 5));
    EXPECT_THAT(agent.extensions, ElementsAre(14));
    const QRect pressed(second.x, second.y, second.width, second.height);
    const bool pressedShown = processUntil([&] {
        shot = screenNow();
        return shows(shot, "drawing_tool_pressed.png", pressed, dialog.mapToGlobal(QPoint(0, 0)));
    });
    saveScreenshot(shot, "veskor-drawing-tool.png");
    EXPECT_TRUE(pressedShown) << "button 1 drawn pressed";

    dialog.close();
    // Closing sends 12 after the button's 14, before close() returns.
    EXPECT_THAT(agent.extensions, ElementsAre(14, 12));
    EXPECT_FALSE(tool.isOpen());
}

TEST_F(ToolWindowsOnDisplayTest, AFailedSendFromAToolWindowEndsTheSession) {
    GoneAgent gone;
    int ended = 0;
    ProcessListWindow listWindow(&view, [&ended] { ++ended; });
    RemoteProcessList list({gone, gone, prompts, Clock::system(), listWindow}, "CP949");
    listWindow.connect(list);
    list.received("a.exe:");
    ASSERT_NE(listWindow.dialog(), nullptr);
    // The click sends through the gone agent. The exception has to be caught before it reaches Qt,
    // which does not support throwing through its event handling, and shows up here as one call of
    // the callback.
    listWindow.dialog()->refreshButton()->click();
    EXPECT_EQ(ended, 1);

    DrawingToolWindow toolWindow(&view, platform::programFolder(), [&ended] { ++ended; });
    DrawingTool tool(gone, toolWindow);
    toolWindow.connect(tool);
    tool.open();
    ASSERT_NE(toolWindow.dialog(), nullptr);
    const drawing_layout::Place first = drawing_layout::button(0);
    click(toolWindow.dialog(), QPoint(first.x + 3, first.y + 3));
    // The counter is shared by both windows, so 2 means that each reported its failed send exactly
    // once.
    EXPECT_EQ(ended, 2);
}

}  // namespace
}  // namespace rurovaz::viewer::test
