// The session window's picture and mouse, on Qt's offscreen platform over a
// real session: what is painted where at each scale, what the agent receives
// for clicks, wheel turns and moves (bytes written out by hand), scrolling,
// full screen, the cursor modes, view-only state and the monitor commands.
#include <QApplication>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>
#include <fstream>
#include <future>
#include <sstream>
#include <utility>

#include "tests/support/TempDir.h"
#include "tests/viewer/SessionWindowFixture.h"
#include "tools/agent-sim/AgentSim.h"
#include "viewer/core/ViewerMessages.h"

namespace rurovaz::viewer::test {
namespace {

// Drives a session window with synthetic mouse events and posted window messages, then checks the
// pixels the view paints and the bytes the other end receives. Picture tests start with
// showPicture, so that an error in scale or scrolling shows up as a wrong colour. Input tests
// compare the received bytes with messages built by hand; a pointer message is six bytes long, so
// an unwanted one shifts what follows and fails the comparison. The last tests run a simulated
// agent and look for the viewer's request in the agent's record file.
std::vector<uint8_t> pointerBytes(uint8_t mask, uint16_t x, uint16_t y) {
    return Bytes().u8(5).u8(mask).u16(x).u16(y).data;
}

std::vector<uint8_t> joined(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> all;
    for (const auto& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// Every framebuffer pixel tells where it is: red = x, green = y (both modulo 256), blue 0x40.
QRgb patternAt(int x, int y) { return qRgb(x & 0xFF, y & 0xFF, 0x40) & 0xFFFFFF; }

class ViewWindowTest : public SessionWindowTest {
protected:
    // Sizes the framebuffer before taking row pointers and fills it before posting the message, so
    // the window is not told of a half-written picture. Callers can check geometry and pixels as
    // soon as it returns.
    void showPicture(int width, int height) {
        Framebuffer& fb = session->framebuffer();
        fb.resize(width, height);
        for (int y = 0; y < height; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(fb.row(y));
            for (int x = 0; x < width; ++x) {
                row[x] = patternAt(x, y);
            }
        }
        window.post(WindowMessage{message::kFramebufferReady, 0, 0, nullptr});
        // The frame is placed, shown, and placed once more when its window frame is known (a queued call).
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

    // Takes view coordinates, not framebuffer ones, and paints the view anew on each call. The top
    // byte is masked away because the grabbed image carries an alpha that patternAt's values lack.
    QRgb seenAt(int x, int y) { return view()->grab().toImage().pixel(x, y) & 0xFFFFFF; }
};

TEST_F(ViewWindowTest, AFrameDraggedSmallerStopsAt800x600) {
    showPicture(640, 480);
    window.resize(500, 400);
    QCoreApplication::processEvents();
    EXPECT_EQ(window.size(), QSize(800, 600));
    window.resize(900, 700);
    EXPECT_EQ(window.size(), QSize(900, 700));
}

TEST_F(ViewWindowTest, FitModeHalvesAFullHdPictureInAQuarterOfItsRoom) {
    showPicture(1920, 1080);
    window.scaleCommand(40020);
    window.resize(960 + 2, 540 + 2);  // the container's border takes one pixel on each side
    QCoreApplication::processEvents();
    // The first number counts framebuffer pixels, the second view pixels: 1920/960 and 1080/540
    // both give 2 to 1.
    EXPECT_EQ(window.container()->scale(), (Scale{2, 1}));
    EXPECT_EQ(view()->size(), QSize(960, 540));
    EXPECT_EQ(seenAt(100, 50), patternAt(200, 100));
    EXPECT_EQ(seenAt(959, 539), patternAt(1918, 1078));
}

TEST_F(ViewWindowTest, FitModeEnlargesASmallPictureTwiceAtMost) {
    showPicture(640, 480);
    window.scaleCommand(40020);
    // The room is 2.5 times the picture each way (1600/640, 1200/480), so only the cap explains a
    // factor of 2.
    window.resize(1600 + 2, 1200 + 2);
    QCoreApplication::processEvents();
    EXPECT_EQ(window.container()->scale(), (Scale{100, 200}));
    // Doubling gives 1280x960, which leaves 320 and 240 spare; half of each goes before the view,
    // after the one-pixel border.
    EXPECT_EQ(view()->geometry(), QRect(1 + 160, 1 + 120, 1280, 960)) << "centred in the room";
    // View pixels 20 and 21 both show column 10, and 40 and 41 both show row 20; the odd ones
    // check that the division rounds down.
    EXPECT_EQ(seenAt(21, 41), patternAt(10, 20));
}

TEST_F(ViewWindowTest, AfterFitModeIsSwitchedOffAClickAt10x10ReachesTheAgentAs10x10) {
    showPicture(1920, 1080);
    window.scaleCommand(40020);
    // Without this, a window in which fit mode changed nothing would pass the checks below without
    // proving that the second command switches the mode off.
    ASSERT_NE(window.container()->scale(), scales::kActual);
    window.scaleCommand(40020);
    EXPECT_EQ(window.container()->scale(), scales::kActual);
    EXPECT_EQ(window.container()->scrollPosition(), (Point{0, 0}));
    click(QPoint(10, 10));
    EXPECT_EQ(received(12), joined({pointerBytes(1, 10, 10), pointerBytes(0, 10, 10)}));
}

TEST_F(ViewWindowTest, AtThreeQuartersFramebufferPoint400x300IsAtViewPoint300x225) {
    showPicture(800, 600);
    window.scaleCommand(40018);
    EXPECT_EQ(window.container()->scale(), (Scale{4, 3}));
    EXPECT_EQ(view()->size(), QSize(600, 450));
    // Going back from view to framebuffer multiplies by 4/3: 300 becomes 400 and 225 becomes 300,
    // both exact, so no rounding is involved.
    EXPECT_EQ(seenAt(300, 225), patternAt(400, 300));
    click(QPoint(300, 225));
    EXPECT_EQ(received(12), joined({pointerBytes(1, 400, 300), pointerBytes(0, 400, 300)}));
}

TEST_F(ViewWindowTest, HalfSizeShowsEveryOtherPixel) {
    showPicture(800, 600);
    window.scaleCommand(40019);
    EXPECT_EQ(view()->size(), QSize(400, 300));
    EXPECT_EQ(seenAt(17, 33), patternAt(34, 66));
    window.scaleCommand(40017);
    // At full size the view is as large as the picture or the room inside the container, whichever
    // is smaller in each direction, so the check holds whether or not the picture fits.
    EXPECT_EQ(view()->size(), QSize(800, 600).boundedTo(window.container()->contentsRect().size()));
    EXPECT_EQ(seenAt(17, 33), patternAt(17, 33));
}

TEST_F(ViewWindowTest, AWheelTurnSendsMask8ThenMask0AtTheSamePlace) {
    showPicture(640, 480);
    wheel(QPoint(30, 40), 120);
    wheel(QPoint(31, 40), -120);
    EXPECT_EQ(received(24), joined({pointerBytes(8, 30, 40), pointerBytes(0, 30, 40), pointerBytes(16, 31, 40),
                                    pointerBytes(0, 31, 40)}));
}

TEST_F(ViewWindowTest, AMoveToThePreviousMovesPlaceSendsNothing) {
    showPicture(640, 480);
    move(QPoint(50, 60));
    // Had this repeat been sent, the second six bytes below would name (50, 60) again instead of
    // (51, 60).
    move(QPoint(50, 60));
    move(QPoint(51, 60));
    EXPECT_EQ(received(12), joined({pointerBytes(0, 50, 60), pointerBytes(0, 51, 60)}));
}

TEST_F(ViewWindowTest, ViewOnlySendsNothingAndTheTitleShowsLocked) {
    showPicture(640, 480);
    window.post(WindowMessage{message::kSessionRunning, 0, 0, nullptr});
    window.toggleViewOnly();
    QCoreApplication::processEvents();
    EXPECT_TRUE(window.windowTitle().startsWith(" Locked(Direct)")) << window.windowTitle().toStdString();
    EXPECT_EQ(view()->cursor().shape(), Qt::ArrowCursor);
    // Each place used while locked differs from the (7, 7) clicked afterwards, so a message that
    // slipped through would show in the twelve bytes compared at the end.
    click(QPoint(5, 5));
    wheel(QPoint(5, 5), 120);
    move(QPoint(6, 6));
    EXPECT_TRUE(window.keyCommand(40002)) << "taken, but sends nothing";
    window.toggleViewOnly();
    QCoreApplication::processEvents();
    EXPECT_TRUE(window.windowTitle().startsWith(" (Direct)")) << window.windowTitle().toStdString();
    // The first bytes the agent gets are those of the click after view-only ended.
    click(QPoint(7, 7));
    EXPECT_EQ(received(12), joined({pointerBytes(1, 7, 7), pointerBytes(0, 7, 7)}));
}

TEST_F(ViewWindowTest, AMissingCaptureTargetShowsTheGreyPage) {
    showPicture(640, 480);
    window.post(WindowMessage{message::kCaptureTargetMissing, 1, 0, nullptr});
    QCoreApplication::processEvents();
    EXPECT_EQ(seenAt(0, 0), FramebufferView::kNoticeGrey);
    EXPECT_EQ(seenAt(639, 479), FramebufferView::kNoticeGrey);
    window.post(WindowMessage{message::kCaptureTargetMissing, 0, 0, nullptr});
    QCoreApplication::processEvents();
    EXPECT_EQ(seenAt(5, 6), patternAt(5, 6));
}

TEST_F(ViewWindowTest, ScrollBarsStepByLinesAndQuarterPagesAndClicksFollowTheScroll) {
    showPicture(1600, 1200);
    auto bars = window.container()->findChildren<QScrollBar*>();
    ASSERT_EQ(bars.size(), 2);
    QScrollBar* horizontal = bars[0]->orientation() == Qt::Horizontal ? bars[0] : bars[1];
    QScrollBar* vertical = horizontal == bars[0] ? bars[1] : bars[0];
    EXPECT_TRUE(horizontal->isVisible());
    EXPECT_TRUE(vertical->isVisible());
    vertical->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    horizontal->triggerAction(QAbstractSlider::SliderPageStepAdd);
    // The page step of 400 is a quarter of the picture's 1600 columns, and a line step is 12.
    EXPECT_EQ(window.container()->scrollPosition(), (Point{400, 12}));
    EXPECT_EQ(seenAt(0, 0), patternAt(400, 12));
    click(QPoint(10, 10));
    EXPECT_EQ(received(12), joined({pointerBytes(1, 410, 22), pointerBytes(0, 410, 22)}));
    // The thumb dragged to the end: the scroll position follows it.
    vertical->setSliderPosition(vertical->maximum());
    EXPECT_EQ(window.container()->scrollPosition().y, 1200 - view()->height());
}

TEST_F(ViewWindowTest, TheWheelButtonScrollsAndItsMiddleButtonNeverReachesTheAgent) {
    window.setAutoScroll(false);
    showPicture(1600, 1200);
    mouse(QEvent::MouseButtonPress, QPoint(300, 300), Qt::MiddleButton, Qt::MiddleButton);
    EXPECT_EQ(view()->cursor().shape(), Qt::BitmapCursor);
    const QPixmap resting = view()->cursor().pixmap();
    move(QPoint(400, 300), Qt::MiddleButton);  // 100 pixels right: three steps of 12
    fire(SessionWindow::kWheelScrollTimerName);
    EXPECT_EQ(window.container()->scrollPosition(), (Point{36, 0}));
    EXPECT_NE(view()->cursor().pixmap().toImage(), resting.toImage()) << "the direction cursor";
    mouse(QEvent::MouseButtonRelease, QPoint(364, 300), Qt::MiddleButton, Qt::NoButton);
    EXPECT_EQ(view()->cursor().pixmap().size(), QSize(5, 5)) << "the view's own cursor again";
    fire(SessionWindow::kWheelScrollTimerName);
    EXPECT_EQ(window.container()->scrollPosition(), (Point{36, 0})) << "the mode has ended";
    click(QPoint(5, 5));
    // The click lands at 5 + 36 = 41. It comes first in what was received, so neither the middle
    // button nor the move before it was sent.
    EXPECT_EQ(received(12), joined({pointerBytes(1, 41, 5), pointerBytes(0, 41, 5)}));
}

TEST_F(ViewWindowTest, SideButtonsSendAltLeftAndAltRight) {
    showPicture(640, 480);
    window.activateWindow();
    view()->setFocus();
    ASSERT_TRUE(processUntil([this] { return view()->hasFocus(); }));
    click(QPoint(5, 5), Qt::BackButton);
    // A key message is eight bytes: type 4, the down flag, two zero bytes and the symbol, so four
    // of them make the 32 read below. 0xFFE9 is left Alt and 0xFF51 the left arrow in the X11 key
    // symbols.
    const auto key = [](uint32_t symbol, bool down) {
        return Bytes().u8(4).u8(down ? 1 : 0).u8(0).u8(0).u32(symbol).data;
    };
    // Alt goes down first and up last, so the arrow is pressed and released while Alt is held.
    // That nothing precedes these bytes also shows that no pointer message is sent for the side
    // button.
    EXPECT_EQ(received(32), joined({key(0xFFE9, true), key(0xFF51, true), key(0xFF51, false), key(0xFFE9, false)}));
}

// The file module's window, as far as the full-screen notice goes.
class FileModuleWindow : public CommandRecorder {
public:
    // Shares its lock with notices(), so a message arriving on another thread cannot change the
    // vector while the test copies it.
    void onUserMessage(uint32_t message, int64_t parameter) override {
        std::lock_guard<std::mutex> guard(mutex_);
        notices_.emplace_back(message, parameter);
    }
    std::vector<std::pair<uint32_t, int64_t>> notices() const {
        std::lock_guard<std::mutex> guard(mutex_);
        return notices_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::pair<uint32_t, int64_t>> notices_;
};

TEST_F(ViewWindowTest, FullScreenCoversTheScreenOnTopAndTellsTheFileModule) {
    FileModuleWindow fileModule;
    // Exists before full screen is switched on, so that the first notice has a window to reach,
    // and is destroyed before fileModule, which it was given.
    platform::WindowEndpoint endpoint("TfrmClientMain", "파일 전송 - ab12", fileModule);
    showPicture(640, 480);
    window.setFullScreen(true);
    QCoreApplication::processEvents();
    EXPECT_TRUE(window.isFullScreen());
    EXPECT_TRUE(window.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(window.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(window.container()->findChild<QScrollBar*>()->isVisible());
    window.setAlwaysOnTop(false);
    EXPECT_FALSE(window.windowFlags() & Qt::WindowStaysOnTopHint);
    window.setFullScreen(false);
    QCoreApplication::processEvents();
    EXPECT_FALSE(window.isFullScreen());
    EXPECT_FALSE(window.windowFlags() & Qt::FramelessWindowHint);
    const std::vector<std::pair<uint32_t, int64_t>> expected{{6024, 1}, {6024, 0}, {6024, 0}};
    EXPECT_TRUE(processUntil([&] { return fileModule.notices().size() >= 3; }));
    EXPECT_EQ(fileModule.notices(), expected);
}

TEST_F(ViewWindowTest, TheLocalCursorIsTheShapeWithItsHotSpotOnceTheModeChangeIsApplied) {
    CursorShape shape;
    shape.hotX = 1;
    shape.hotY = 2;
    shape.width = 4;
    shape.height = 3;
    shape.colours.assign(12, 0x0000FF00);
    // One byte per row, highest bit leftmost, four bits used: 0x90 is 1001, so columns 1 and 2 of
    // the middle row lie outside the shape. That is why pixel (1, 1) must be transparent below.
    shape.mask = {0xF0, 0x90, 0xF0};
    session->rfb().cursor().setShape(shape);
    // Only asks for the change: the view keeps its own 5x5 cursor until kCursorModeApplied
    // arrives, with 0 for the local cursor and 1 for going back.
    window.setCursorDrawn(false);
    auto* timer = window.findChild<QTimer*>(SessionWindow::kFullUpdateTimerName);
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 1000);
    EXPECT_EQ(view()->cursor().pixmap().size(), QSize(5, 5)) << "pending until the next update";
    window.post(WindowMessage{message::kCursorModeApplied, 0, 0, nullptr});
    QCoreApplication::processEvents();
    const QCursor local = view()->cursor();
    EXPECT_EQ(local.hotSpot(), QPoint(1, 2));
    const QImage image = local.pixmap().toImage();
    ASSERT_EQ(image.size(), QSize(4, 3));
    EXPECT_EQ(image.pixel(0, 0), qRgb(0, 255, 0));
    EXPECT_EQ(qAlpha(image.pixel(1, 1)), 0) << "outside the mask";
    window.post(WindowMessage{message::kCursorModeApplied, 1, 0, nullptr});
    QCoreApplication::processEvents();
    EXPECT_EQ(view()->cursor().pixmap().size(), QSize(5, 5));
}

// A real agent with two monitors and a picture larger than the frame.
class AgentWindowTest : public AgentWindowFixture {
protected:
    // The script line is in hex: 26 is 38, 00000002 the monitor count, and 64 zero digits make the
    // 32 skipped bytes. The wait for dualMonitor means the session knows of both monitors before a
    // test gives its commands.
    void startTwoMonitorAgent() {
        agentsim::AgentOptions options;
        options.width = 1600;
        options.height = 1200;
        options.recordPath = (records.path() / "agent.txt").string();
        // Extension 38: two monitors, then 32 bytes the viewer skips.
        options.script = agentsim::parseScript("after 1\nraw 642600000002" + std::string(64, '0') + "\n");
        startAgent(options);
        ASSERT_TRUE(processUntil([this] { return session->rfb().state().dualMonitor; }));
    }

    // Opens the file anew on each call, so it can be polled while the agent is still writing; a
    // file that is not there yet simply gives false. The whole line must match, not part of it.
    bool recorded(const std::string& line) {
        std::ifstream file(records.path() / "agent.txt");
        std::string each;
        while (std::getline(file, each)) {
            if (each == line) {
                return true;
            }
        }
        return false;
    }

    ::rurovaz::test::TempDir records;
};

TEST_F(AgentWindowTest, TheMainMonitorIsShownInTheTitleAndAsksTheAgentForIt) {
    startTwoMonitorAgent();
    window.selectMonitor(1);
    EXPECT_TRUE(processUntil([this] { return window.windowTitle().contains(" - Main Monitor - Remote Time : "); }))
        << window.windowTitle().toStdString();
    EXPECT_TRUE(processUntil([this] { return recorded("642501"); }));
    window.showSecondMonitorElsewhere();
    EXPECT_TRUE(session->hasSubMonitorViewer());
    EXPECT_EQ(launcher.codes().back(), 1056u);
}

TEST_F(AgentWindowTest, ThePointerNearTheRightEdgeScrollsEightPixelsATick) {
    startTwoMonitorAgent();
    window.activateWindow();
    view()->setFocus();
    ASSERT_TRUE(processUntil([this] { return view()->hasFocus(); }));
    // Measured from the view's actual width, which the frame limits and not the 1600-pixel
    // picture; at y = 100 the vertical position stays 0.
    move(QPoint(view()->width() - 10, 100));
    fire(SessionWindow::kAutoScrollTimerName);
    fire(SessionWindow::kAutoScrollTimerName);
    EXPECT_EQ(window.container()->scrollPosition(), (Point{16, 0}));
    move(QPoint(10, 100));
    fire(SessionWindow::kAutoScrollTimerName);
    EXPECT_EQ(window.container()->scrollPosition(), (Point{8, 0}));
    // Wheel-button mode instead: the edge no longer scrolls.
    window.setAutoScroll(false);
    fire(SessionWindow::kAutoScrollTimerName);
    // The pointer is still near the left edge, so a tick that still scrolled would bring the
    // position to 0.
    EXPECT_EQ(window.container()->scrollPosition(), (Point{8, 0}));
}

}  // namespace
}  // namespace rurovaz::viewer::test
