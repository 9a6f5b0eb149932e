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

}  // namespace
}  // namespace rurovaz::viewer::test

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
