// The session window with Qt's offscreen platform: what it sends for the
// session when it is told an update was drawn or it comes back from
// minimized, how it answers what the launcher sends to its endpoint, and how
// a failed call into the session ends the session instead of the program.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QTimer>
#include <future>
#include <utility>

#include <gtest/gtest.h>
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWindowStateChangeEvent>

#include "platform/ipc/WindowTarget.h"
#include "tests/support/Eventually.h"
#include "tests/support/LogCapture.h"
#include "tests/support/Loopback.h"
#include "tests/viewer/PrivateRuntime.h"
#include "tests/viewer/SessionFixture.h"
#include "tests/viewer/SessionWindowFixture.h"
#include "tools/agent-sim/AgentSim.h"
#include "viewer/core/RemoteCursor.h"
#include "viewer/core/ViewerMessages.h"
#include "viewer/ui/SessionWindow.h"

namespace rurovaz::viewer::test {
namespace {

TEST_F(SessionWindowTest, AnUpdateDoneNoticeAsksForTheNextUpdate) {
    window.post(WindowMessage{message::kUpdateDone, 0, 0, nullptr});
    QCoreApplication::processEvents();
    // No ServerInit yet, so the size is 0 x 0; the request is incremental.
    EXPECT_EQ(received(10), (std::vector<uint8_t>{3, 1, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(SessionWindowTest, ComingBackFromMinimizedAsksForAFullUpdate) {
    window.post(WindowMessage{message::kSessionRunning, 0, 0, nullptr});
    QCoreApplication::processEvents();
    QWindowStateChangeEvent restored(Qt::WindowMinimized);
    QApplication::sendEvent(&window, &restored);
    EXPECT_EQ(received(10), (std::vector<uint8_t>{3, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_TRUE(window.windowTitle().startsWith(" (Direct) - Remote IP :  - Remote Time : 00:00:0"))
        << window.windowTitle().toStdString();
}

// What the launcher sends to the frame's endpoint: commands 1031 and 1058, and
// copy-data 1058, 1059 and 1060 with a session ID that only counts when it is this session's.
struct LauncherCase {
    const char* name;
    bool copyData;  // else a command: 1031 posted and 1058 sent, as the launcher does
    uint32_t code;
    const char* sessionId;
    int64_t answer;
    bool closes;
    bool secondMonitorViewerAfter;
};

class LauncherToFrameTest : public SessionWindowTest, public ::testing::WithParamInterface<LauncherCase> {};

TEST_P(LauncherToFrameTest, ActsAsItsTableSays) {
    const LauncherCase& c = GetParam();
    session->setSubMonitorViewer(true);
    window.show();
    window.showMinimized();
    window.registerEndpoint();
    std::optional<platform::WindowInfo> frame;
    ASSERT_TRUE(processUntil([&frame] { return (frame = platform::findWindowByClass("QORA_Viewer")).has_value(); }));
    auto answer = std::async(std::launch::async, [&frame, &c]() -> int64_t {
        platform::WindowTarget target(*frame);
        if (!c.copyData) {
            target.command(c.code, c.code == 1031 ? platform::Delivery::Post : platform::Delivery::Send);
            return 0;
        }
        const std::string id = c.sessionId;
        return target.copyData(c.code, std::span(reinterpret_cast<const uint8_t*>(id.c_str()), id.size() + 1));
    });
    ASSERT_TRUE(
        processUntil([&answer] { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    EXPECT_EQ(answer.get(), c.answer);
    if (c.closes) {
        EXPECT_TRUE(processUntil([this] { return !window.isVisible(); }));
    } else {
        QCoreApplication::processEvents();
        EXPECT_TRUE(window.isVisible());
    }
    EXPECT_EQ(session->hasSubMonitorViewer(), c.secondMonitorViewerAfter);
    const bool broughtToFront = c.copyData && c.code == 1059 && std::string(c.sessionId) == "ab12";
    if (broughtToFront) {
        EXPECT_TRUE(processUntil([this] { return !window.isMinimized(); }));
        EXPECT_FALSE(window.windowFlags() & Qt::WindowStaysOnTopHint) << "on top for a moment only";
    } else if (!c.closes) {
        EXPECT_TRUE(window.isMinimized());
    }
    // The launcher ordered the close itself: the session's end is not reported back to it.
    window.detach();
    session.reset();
    EXPECT_EQ(launcher.codes(), c.closes ? std::vector<uint32_t>{} : std::vector<uint32_t>{1031});
}

INSTANTIATE_TEST_SUITE_P(
    Codes, LauncherToFrameTest,
    ::testing::Values(LauncherCase{"SessionEnded", false, 1031, "", 0, true, true},
                      LauncherCase{"SecondMonitorViewerEnded", false, 1058, "", 0, false, false},
                      LauncherCase{"SecondMonitorViewerEndedByCopyData", true, 1058, "ab12", 0, false, false},
                      LauncherCase{"SecondMonitorViewerOfAnotherSession", true, 1058, "zz99", 0, false, true},
                      LauncherCase{"BroughtToFront", true, 1059, "ab12", 0, false, true},
                      LauncherCase{"AnotherSessionNotBroughtToFront", true, 1059, "zz99", 0, false, true},
                      LauncherCase{"SameIdStartedElsewhere", true, 1060, "ab12", 1, true, true},
                      LauncherCase{"AnotherSessionIdStarted", true, 1060, "zz99", 0, false, true}),
    [](const ::testing::TestParamInfo<LauncherCase>& info) { return std::string(info.param.name); });

// The agent announces a new screen size and drops the connection before the
// frame's full update request goes out 500 ms later (a remote PC changing its
// resolution, then logging off). The failed send is logged and ends the
// session with its end code, instead of leaving the timer's handler for Qt's
// event loop, which ended the program with "terminate called".
TEST_F(SessionWindowTest, AFullUpdateRequestToAGoneAgentEndsTheSession) {
    ::rurovaz::test::LogCapture log;
    agentsim::AgentOptions options;
    options.width = 64;
    options.height = 48;
    options.script = agentsim::parseScript("after 2\nresize 96x80\nclose\n");
    auto agent = std::async(std::launch::async, [this, options] {
        agentsim::AgentSession(agent_, options, settings.cipher).run();
        ::close(std::exchange(agent_, -1));
    });
    session->resume();
    auto* timer = window.findChild<QTimer*>(SessionWindow::kFullUpdateTimerName);
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(timer->interval(), 500);
    // The new size is placed; its full update request waits for its time.
    ASSERT_TRUE(processUntil([&] { return window.findChild<FramebufferView*>()->width() == 96; }));
    agent.get();
    // The time has come. The first send after the agent left may still pass (its reset answers it); a later one fails.
    EXPECT_TRUE(processUntil([&] {
        QMetaObject::invokeMethod(timer, "timeout", Qt::DirectConnection);
        return log.contains("full update request failed: send error = ");
    }));
    EXPECT_TRUE(processUntil([this] { return !window.isVisible(); }));
    window.detach();
    session.reset();
    EXPECT_EQ(launcher.codes(), (std::vector<uint32_t>{1030, 1031}));
}

TEST_F(SessionWindowTest, TheViewShowsItsOwnDotAndTheArrowWhileViewOnly) {
    const auto* view = window.findChild<FramebufferView*>();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->cursor().shape(), Qt::BitmapCursor);
    window.post(WindowMessage{message::kViewOnlyChanged, 1, 0, nullptr});
    QCoreApplication::processEvents();
    EXPECT_EQ(view->cursor().shape(), Qt::ArrowCursor);
    window.post(WindowMessage{message::kViewOnlyChanged, 0, 0, nullptr});
    QCoreApplication::processEvents();
    EXPECT_EQ(view->cursor().shape(), Qt::BitmapCursor);
}

// The painted view, as the operator sees it, while the agent's cursor moves over a grey picture.
// Files dragged onto the view: only once a receiver is set does the view take drops, the local files go to it in
// their order, and a drag that carries no local file is refused.
TEST_F(SessionWindowTest, FilesDroppedOnTheViewGoToTheirReceiver) {
    EXPECT_FALSE(window.view()->acceptDrops());
    std::vector<std::vector<std::filesystem::path>> handed;
    window.acceptFileDrops([&handed](const std::vector<std::filesystem::path>& items) { handed.push_back(items); });
    EXPECT_TRUE(window.view()->acceptDrops());

    QMimeData web;
    web.setUrls({QUrl(QStringLiteral("https://example.invalid/page"))});
    QDragEnterEvent refused(QPoint(5, 5), Qt::CopyAction, &web, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.view(), &refused);
    EXPECT_FALSE(refused.isAccepted());

    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/b.txt")), QUrl(QStringLiteral("https://example.invalid")),
                   QUrl::fromLocalFile(QStringLiteral("/tmp/a.txt"))});
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.view(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.view(), &drop);
    EXPECT_EQ(handed, (std::vector<std::vector<std::filesystem::path>>{{"/tmp/b.txt", "/tmp/a.txt"}}));
}

class DrawnCursorViewTest : public ::testing::Test {
protected:
    static constexpr uint32_t kGrey = 0x02808080;
    static constexpr uint32_t kRed = 0x02FF0000;

    void SetUp() override {
        framebuffer.resize(40, 30);
        framebuffer.fill(Rect{0, 0, 40, 30}, kGrey);
        view.setFramebuffer(&framebuffer);
        view.resize(40, 30);
        CursorShape arrow;
        arrow.hotX = 1;
        arrow.hotY = 1;
        arrow.width = 3;
        arrow.height = 3;
        arrow.colours.assign(9, kRed);
        arrow.mask = {0xE0, 0xE0, 0xE0};
        cursor.setShape(arrow);
    }

    QRgb seenAt(int x, int y) { return view.grab().toImage().pixel(x, y) & 0xFFFFFF; }

    Framebuffer framebuffer;
    RemoteCursor cursor{framebuffer};
    FramebufferView view;
};

TEST_F(DrawnCursorViewTest, TheShapeFollowsThePointerWithoutATrail) {
    cursor.moveTo(10, 10);
    EXPECT_EQ(seenAt(9, 9), 0xFF0000u);
    EXPECT_EQ(seenAt(11, 11), 0xFF0000u);
    EXPECT_EQ(seenAt(12, 12), 0x808080u);

    cursor.moveTo(30, 20);
    EXPECT_EQ(seenAt(10, 10), 0x808080u) << "the old place shows the picture again";
    EXPECT_EQ(seenAt(30, 20), 0xFF0000u);

    cursor.setYellow(true);
    EXPECT_EQ(seenAt(30, 20), 0xFFFF00u);
}

TEST_F(DrawnCursorViewTest, AShapeAtTheRightEdgeIsDrawnUpToTheEdge) {
    cursor.moveTo(39, 5);
    EXPECT_EQ(seenAt(38, 4), 0xFF0000u);
    EXPECT_EQ(seenAt(39, 6), 0xFF0000u);
    EXPECT_EQ(seenAt(0, 5), 0x808080u) << "nothing wraps to the next row";
}

}  // namespace
}  // namespace rurovaz::viewer::test
