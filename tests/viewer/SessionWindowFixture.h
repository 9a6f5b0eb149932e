/*
 * Drives a real window and session in one process over a loopback connection, with the test
 * holding the far end. SetUp connects the session, accepts that connection and only then attaches
 * the window, so bytes the window makes the session send can be read back and compared. Input
 * helpers deliver Qt events to the view synchronously, while posted messages and thread results
 * need the event queue pumped. The derived fixture hands the far end to a simulated agent on a
 * second thread, which must finish before the socket is closed.
 */
#pragma once

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <QApplication>
#include <QMouseEvent>
#include <QTimer>
#include <QWheelEvent>
#include <future>
#include <memory>
#include <vector>

#include "tests/support/Eventually.h"
#include "tests/support/Loopback.h"
#include "tests/support/TempDir.h"
#include "tests/viewer/CommandDoubles.h"
#include "tests/viewer/PrivateRuntime.h"
#include "tests/viewer/SessionFixture.h"
#include "tools/agent-sim/AgentSim.h"
#include "viewer/ui/SessionWindow.h"

namespace rurovaz::viewer::test {

using ::rurovaz::test::eventually;

// The session window over a real session whose agent end is a bare socket
// the test reads: what the window makes the session send arrives there. The
// helpers act on the view as a mouse would.
class SessionWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        SessionConfig config;
        config.sessionId = "ab12";
        config.paddedId = "ab12@@@@@@@";
        config.startDelay = std::chrono::milliseconds(0);
        // The session takes the window as one of its links and the window later takes the session,
        // so the session is built first and joined by attach().
        session = std::make_unique<ViewerSession>(
            config, settings.cipher, ViewerSession::Links{launcher, nullptr, features, window, Clock::system()});
        session->connect("127.0.0.1", listener_.port, settings.markers);
        agent_ = ::accept(listener_.socket.get(), nullptr, nullptr);
        window.attach(*session,
                      SessionCommandLinks{options, prompts, modules, featureCommands, SessionRights{}, true, nullptr});
    }

    // The window lets go of the session before it is destroyed. AgentWindowFixture and some tests
    // have already done both steps, so they must bear repeating.
    void TearDown() override {
        window.detach();
        session.reset();
        // A test that closes the agent's end itself sets agent_ to -1, which keeps the descriptor
        // from being closed twice.
        if (agent_ >= 0) {
            ::close(agent_);
        }
        listener_.socket.reset();
    }

    // What the viewer sent, read on the agent's end with a generous bound.
    std::vector<uint8_t> received(size_t count) {
        std::vector<uint8_t> bytes;
        while (bytes.size() < count) {
            pollfd p{agent_, POLLIN, 0};
            // The ten seconds bound each wait, not the whole read. On a timeout, error or closed
            // connection the bytes so far are returned, so a comparison shows what did arrive.
            if (::poll(&p, 1, 10000) <= 0) {
                break;
            }
            uint8_t buffer[64];
            // Never takes more than is still missing, leaving later bytes for the next call: for a
            // count of 100 the reads ask for at most 64, then 36.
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

    FramebufferView* view() { return window.view(); }

    // As in Qt, `held` is the state after the event: a press includes its own button, a release no
    // longer does.
    void mouse(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
        QMouseEvent event(type, QPointF(at), QPointF(view()->mapToGlobal(at)), button, held, Qt::NoModifier);
        QApplication::sendEvent(view(), &event);
    }

    void click(QPoint at, Qt::MouseButton button = Qt::LeftButton) {
        mouse(QEvent::MouseButtonPress, at, button, button);
        mouse(QEvent::MouseButtonRelease, at, button, Qt::NoButton);
    }

    void move(QPoint at, Qt::MouseButtons held = Qt::NoButton) { mouse(QEvent::MouseMove, at, Qt::NoButton, held); }

    void wheel(QPoint at, int angle) {
        QWheelEvent event(QPointF(at), QPointF(view()->mapToGlobal(at)), QPoint(), QPoint(0, angle), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view(), &event);
    }

    // Emits the timer's signal at once, whether or not its interval has passed. A missing timer
    // fails the test but returns only from this helper.
    void fire(const char* timerName) {
        auto* timer = window.findChild<QTimer*>(timerName);
        ASSERT_NE(timer, nullptr);
        QMetaObject::invokeMethod(timer, "timeout", Qt::DirectConnection);
    }

    PrivateRuntime runtime;
    ServiceSettings settings = testSettings();
    LoggingFeatures features;
    ::rurovaz::test::TempDir folder;
    // Built from folder.path(), so folder has to be declared above it.
    RemoteSettings options{folder.path() / RemoteSettings::kFileName};
    ScriptedPrompts prompts;
    RecordingModules modules;
    RecordingFeatureCommands featureCommands;
    RecordingLauncher launcher;
    SessionWindow window;
    // Declared after the objects it is linked to, so it is destroyed before them.
    std::unique_ptr<ViewerSession> session;
    ::rurovaz::test::LoopbackListener listener_ = ::rurovaz::test::listenOnLoopback();
    int agent_ = -1;
};

// The same window over a session with agent-sim serving the other end.
class AgentWindowFixture : public SessionWindowTest {
protected:
    // Runs the agent on its own thread and the session, until the first update is seen.
    void startAgent(agentsim::AgentOptions options) {
        // launch::async forces a thread; a deferred call would not run until get(), and the first
        // update would never come. The options are copied because the thread outlives this call.
        agent = std::async(std::launch::async,
                           [this, options] { agentsim::AgentSession(agent_, options, settings.cipher).run(); });
        session->resume();
        ASSERT_TRUE(processUntil([this] { return session->rfb().state().firstUpdateSeen && window.isVisible(); }));
    }

    void TearDown() override {
        window.detach();
        session.reset();
        if (agent.valid()) {
            // Waits for run() to return and rethrows what it threw. The session, its peer, is gone
            // by then, and the base class closes agent_ only afterwards.
            agent.get();
        }
        SessionWindowTest::TearDown();
    }

    std::future<void> agent;
};

}  // namespace rurovaz::viewer::test
