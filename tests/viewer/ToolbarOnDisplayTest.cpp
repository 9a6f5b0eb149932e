// The session toolbar over a frame window on a real X server (Xvfb with a window manager), open, collapsed and
// over the frame in full screen:
// the screen is checked against the toolbar's own pictures where it should show, and against the frame's
// picture where the collapsed toolbar no longer covers it. The screenshots stay in the build folder
// (screenshots/) for a person to look at.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/system/ProgramFolder.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Eventually.h"
#include "tests/support/TempDir.h"
#include "tests/viewer/ScreenPictures.h"
#include "viewer/ui/ViewerToolbar.h"

namespace rurovaz::viewer::test {
namespace {

using Button = ViewerToolbar::Button;

// A stand-in for the session frame: a remote desktop's colours, so the toolbar's edges show against it.
class PaintedFrame : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        QLinearGradient sky(0, 0, 0, height());
        sky.setColorAt(0, QColor(0x3b, 0x6e, 0x4f));
        sky.setColorAt(1, QColor(0x9c, 0xc4, 0x7a));
        painter.fillRect(rect(), sky);
        painter.setPen(Qt::white);
        painter.setFont(QFont("Sans", 28));
        painter.drawText(rect(), Qt::AlignCenter, "remote desktop");
    }
};

class ToolbarOnDisplayTest : public ::testing::Test {
protected:
    // Whether the screen shows `picture` (a toolbar picture of data/viewer) at `at` in the toolbar's coordinates.
    bool shows(const QImage& shot, const char* picture, QPoint at) {
        const QImage expected = viewerPicture(picture);
        return screenShows(shot, expected, expected.rect(), toolbar.mapToGlobal(at));
    }

    void save(const QImage& shot, const char* name) { saveScreenshot(shot, name); }

    // What xdotool prints, run on this test's display.
    static std::string xdotool(std::vector<std::string> arguments) {
        rurovaz::test::TempDir folder;
        rurovaz::test::ChildProcess tool("/usr/bin/xdotool",
                                         {.arguments = std::move(arguments), .outputFile = folder.path() / "output"});
        EXPECT_EQ(tool.waitExit(), 0);
        return rurovaz::test::fileContents(folder.path() / "output");
    }

    PaintedFrame frame;
    ViewerToolbar toolbar{&frame};
};

TEST_F(ToolbarOnDisplayTest, OpenAndCollapsedOverTheFrame) {
    frame.setGeometry(160, 120, 960, 600);
    frame.show();
    toolbar.setRemoteSoundOn(true);
    QImage shot;
    const bool shown = processUntil([&] {
        shot = screenNow();
        return toolbar.isVisible() &&
               shows(shot, "screen_menu_normal.png", toolbar.buttonCentre(Button::ScreenMenu) - QPoint(49, 16)) &&
               shows(shot, "sound_on_normal.png", toolbar.buttonCentre(Button::RemoteSound) - QPoint(19, 16));
    });
    save(shot, "veskor-toolbar.png");
    ASSERT_TRUE(shown) << "the toolbar's buttons on the screen";
    const QPoint client = frame.mapToGlobal(QPoint(0, 0));  // where the window manager put it
    EXPECT_EQ(toolbar.mapToGlobal(QPoint(0, 0)), QPoint(client.x() + (960 - 677) / 2, client.y()));

    // A real click, as the operator's: the toolbar reports it, and the keyboard stays with the frame.
    frame.activateWindow();
    ASSERT_TRUE(processUntil([&] { return frame.isActiveWindow(); }));
    std::vector<uint32_t> commands;
    QObject::connect(&toolbar, &ViewerToolbar::commandRequested,
                     [&](uint32_t command) { commands.push_back(command); });
    const QPoint drawing = toolbar.mapToGlobal(toolbar.buttonCentre(Button::Drawing));
    EXPECT_EQ(xdotool({"mousemove", std::to_string(drawing.x()), std::to_string(drawing.y()), "click", "1"}), "");
    EXPECT_TRUE(processUntil([&] { return commands == std::vector<uint32_t>{40010}; }));
    EXPECT_EQ(xdotool({"getwindowfocus"}), std::to_string(frame.winId()) + "\n");

    const QPoint collapse = toolbar.buttonCentre(Button::CollapseExpand);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(collapse), QPointF(toolbar.mapToGlobal(collapse)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(collapse), QPointF(toolbar.mapToGlobal(collapse)),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&toolbar, &press);
    QApplication::sendEvent(&toolbar, &release);
    ASSERT_TRUE(toolbar.collapsed());
    // Only the tab hangs at the top centre of the client area: where the menu buttons were, and just below the
    // tab (where it sat before the move), the frame shows again.
    const QPoint uncovered = client + QPoint((960 - 677) / 2 + 60, 12);
    const QPoint belowTab = client + QPoint(960 / 2, 15 + 20);
    auto frameShowsAt = [&](QPoint global) {
        return frame.grab().toImage().pixel(frame.mapFromGlobal(global)) == shot.pixel(global);
    };
    const bool collapsed = processUntil([&] {
        shot = screenNow();
        return shows(shot, "expand_normal.png", toolbar.buttonCentre(Button::CollapseExpand) - QPoint(32, 7)) &&
               frameShowsAt(uncovered) && frameShowsAt(belowTab);
    });
    save(shot, "veskor-toolbar-collapsed.png");
    EXPECT_TRUE(collapsed) << "collapsed to its tab";
    EXPECT_EQ(toolbar.mapToGlobal(QPoint(0, 28)).y(), client.y());
}

TEST_F(ToolbarOnDisplayTest, FullScreenKeepsItAtTheTopCentreOfTheScreen) {
    frame.setGeometry(160, 120, 960, 600);
    frame.show();
    toolbar.setFullScreen(true);
    frame.showFullScreen();
    const QRect whole = QGuiApplication::primaryScreen()->geometry();
    QImage shot;
    const bool shown = processUntil([&] {
        shot = screenNow();
        return frame.geometry() == whole && toolbar.mapToGlobal(QPoint(0, 0)) == QPoint((whole.width() - 677) / 2, 0) &&
               shows(shot, "leave_full_screen_normal.png", toolbar.buttonCentre(Button::FullScreen) - QPoint(19, 16));
    });
    save(shot, "veskor-toolbar-full-screen.png");
    EXPECT_TRUE(shown) << "over the full-screen frame, with the leave picture";
}

}  // namespace
}  // namespace rurovaz::viewer::test
