// The session window with Qt's offscreen platform: what it sends for the
// session when it is told an update was drawn or it comes back from
// minimized, and how it answers the launcher's copy-data.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <future>

#include <gtest/gtest.h>
#include <QApplication>
#include <QWindowStateChangeEvent>

#include "platform/ipc/WindowTarget.h"
#include "tests/support/Eventually.h"
#include "tests/support/Loopback.h"
#include "tests/viewer/PrivateRuntime.h"
#include "tests/viewer/SessionFixture.h"
#include "viewer/core/RemoteCursor.h"
#include "viewer/core/ViewerMessages.h"
#include "viewer/ui/SessionWindow.h"

namespace rurovaz::viewer::test {
namespace {

using ::rurovaz::test::eventually;

class SessionWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        SessionConfig config;
        config.sessionId = "ab12";
        config.paddedId = "ab12@@@@@@@";
        session = std::make_unique<ViewerSession>(
            config, settings.cipher, ViewerSession::Links{launcher, nullptr, features, window, Clock::system()});
        session->connect("127.0.0.1", listener_.port, settings.markers);
        agent_ = ::accept(listener_.socket.get(), nullptr, nullptr);
        window.attach(*session);
    }

    void TearDown() override {
        window.detach();
        session.reset();
        ::close(agent_);
        listener_.socket.reset();
    }

    // What the viewer sent, read on the agent's end with a generous bound.
    std::vector<uint8_t> received(size_t count) {
        std::vector<uint8_t> bytes;
        while (bytes.size() < count) {
            pollfd p{agent_, POLLIN, 0};
            if (::poll(&p, 1, 10000) <= 0) {
                break;
            }
            uint8_t buffer[64];
            const ssize_t n = ::recv(agent_, buffer, std::min(sizeof buffer, count - bytes.size()), 0);
            if (n <= 0) {
                break;
            }
            bytes.insert(bytes.end(), buffer, buffer + n);
        }
        return bytes;
    }

    // Runs the window's queue until `done` holds (bounded).
    template <typename Done>
    bool processUntil(Done done) {
        return eventually([&] {
            QCoreApplication::processEvents();
            return done();
        });
    }

    PrivateRuntime runtime;
    ServiceSettings settings = testSettings();
    LoggingFeatures features;
    RecordingLauncher launcher;
    SessionWindow window;
    std::unique_ptr<ViewerSession> session;
    ::rurovaz::test::LoopbackListener listener_ = ::rurovaz::test::listenOnLoopback();
    int agent_ = -1;
};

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

TEST_F(SessionWindowTest, CopyDataWithTheSessionIdClosesTheFrame) {
    window.show();
    window.registerEndpoint();
    std::optional<platform::WindowInfo> frame;
    ASSERT_TRUE(processUntil([&frame] { return (frame = platform::findWindowByClass("QORA_Viewer")).has_value(); }));
    auto answer = std::async(std::launch::async, [&frame] {
        return platform::WindowTarget(*frame).copyData(1060, std::span(reinterpret_cast<const uint8_t*>("ab12"), 5));
    });
    ASSERT_TRUE(
        processUntil([&answer] { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    EXPECT_EQ(answer.get(), 1);
    EXPECT_TRUE(processUntil([this] { return !window.isVisible(); }));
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

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
