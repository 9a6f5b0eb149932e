/*
 * Runs real viewer sessions against a simulated agent on loopback sockets, with the agent on its
 * own thread, and judges them by the framebuffer, the log, the window messages and the codes the
 * launcher receives. A session gets its socket by dialling, by way of a relay or by adopting one
 * from a listener, and the picture is awaited only after resume. The window's close message is the
 * point after which log and pixels are checked. Further tests cover failed connects, reads that
 * must end with an error, what the launcher sees when the viewer closes, and a pipe notice passed
 * on to the agent.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QColor>
#include <QImage>
#include <cerrno>
#include <filesystem>
#include <future>
#include <thread>

#include "platform/ipc/NamedPipe.h"
#include "tests/support/CaseName.h"
#include "tests/support/Eventually.h"
#include "tests/support/Loopback.h"
#include "tests/support/TempDir.h"
#include "tests/viewer/PrivateRuntime.h"
#include "tests/viewer/SessionFixture.h"
#include "tools/agent-sim/AgentSim.h"
#include "tools/relay/RelayServer.h"
#include "viewer/core/ClientMessages.h"
#include "viewer/core/LauncherLink.h"
#include "viewer/core/TcpConnection.h"
#include "viewer/core/ViewerMessages.h"
#include "viewer/core/ViewerSession.h"

namespace rurovaz::viewer::test {
namespace {

// Takes the port in host byte order and returns a connected descriptor that the caller must close,
// or -1. A failed socket call needs no check of its own: connect then fails on the -1 and the same
// branch returns.
int dialLoopback(uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(port);
    target.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&target), sizeof target) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// A listening socket on a free loopback port, for the agent's side of a direct session.
class AgentPort {
public:
    uint16_t port() const { return listener_.port; }
    // Waits for a client and hands over a raw descriptor, which the caller must close. The port is
    // listening from construction, so a client's connect can complete before accept is called.
    int accept() { return ::accept(listener_.socket.get(), nullptr, nullptr); }

private:
    rurovaz::test::LoopbackListener listener_ = rurovaz::test::listenOnLoopback();
};

// Viewer and agent over real loopback sockets: the agent serves one picture
// of the moving pattern, then closes; the viewer must show it and end with "Remote End".
class ConnectionTest : public ::testing::Test {
protected:
    // The padded id is the session id filled up with '@' to 11 characters. The relay test sends
    // the same 11 characters from the agent's side, so a change here has to be made there too.
    SessionConfig config(ConnectionMode mode) {
        SessionConfig c;
        c.mode = mode;
        c.computerName = "PC-7";
        c.sessionId = "ab12";
        c.paddedId = "ab12@@@@@@@";
        c.startDelay = std::chrono::milliseconds(0);
        return c;
    }

    // The script makes the agent close by itself after one picture, which is what leads to "Remote
    // End". A test that needs the agent to stay clears the script.
    agentsim::AgentOptions agentOptions() {
        agentsim::AgentOptions o;
        o.width = 64;
        o.height = 48;
        o.desktopName = "agent-pc";
        o.script = agentsim::parseScript("after 1\nclose\n");
        return o;
    }

    // Takes over the descriptor and closes it once the agent's run returns. An exception in the
    // agent is stored in agent_ and thrown again by get().
    void serveAgent(int fd) {
        agent_ = std::async(std::launch::async, [this, fd] {
            agentsim::AgentSession agent(fd, agentOptions(), settings.cipher);
            agent.run();
            ::close(fd);
        });
    }

    // Call this after agent_ has been set, and once per served agent, because get() uses up the
    // future. A failed ASSERT leaves just this helper, and the calling test goes on.
    void expectPictureAndRemoteEnd(ViewerSession& session) {
        ASSERT_TRUE(window.awaitMessage(message::kClose, 1));
        EXPECT_TRUE(log.contains("Remote End"));
        agent_.get();
        Framebuffer& fb = session.framebuffer();
        // Held until the helper returns, so that size and pixels are read from one state of the
        // framebuffer.
        AutoLock guard(fb.lock());
        ASSERT_EQ(fb.width(), 64);
        ASSERT_EQ(fb.height(), 48);
        // The moving bar starts white at x 0..23; beyond it red grows with x (40 * 255 / 64 = 159,
        // 159 >> 3 = 19, 19 * 255 / 31 = 156) and blue is 128 >> 3 = 16, 16 * 255 / 31 = 131.
        EXPECT_EQ(std::vector<uint8_t>(fb.row(5) + 5 * 4, fb.row(5) + 6 * 4), (std::vector<uint8_t>{255, 255, 255, 2}));
        // A pixel takes four bytes, so x = 40 starts at byte 160. The first three bytes are blue,
        // green and red, hence 131 before 156.
        EXPECT_EQ(std::vector<uint8_t>(fb.row(0) + 40 * 4, fb.row(0) + 41 * 4), (std::vector<uint8_t>{131, 0, 156, 2}));
    }

    PrivateRuntime runtime;  // the session's own pipe is created here
    ServiceSettings settings = testSettings();
    rurovaz::test::LogCapture log;
    LoggingFeatures features;
    RecordingLauncher launcher;
    rurovaz::test::RecordingWindowSink window;
    // Declared last so that it is destroyed first: the destructor of a future from std::async
    // waits for the task, which still uses settings through this.
    std::future<void> agent_;
};

TEST_F(ConnectionTest, Direct) {
    AgentPort port;
    ViewerSession session(config(ConnectionMode::Direct), settings.cipher,
                          ViewerSession::Links{launcher, nullptr, features, window, Clock::system()});
    // accept waits for the viewer to dial, so it needs a thread of its own while connect runs
    // below. The join also guarantees that agent_ is set before the helper uses it.
    std::thread accept([&] { serveAgent(port.accept()); });
    session.connect("127.0.0.1", port.port(), settings.markers);
    accept.join();
    // The Korean text says that the server connection succeeded. connect itself must have logged
    // it, as resume has not been called yet.
    EXPECT_TRUE(log.contains("서버 연결 성공 (127.0.0.1:" + std::to_string(port.port()) + ")"));
    session.resume();
    expectPictureAndRemoteEnd(session);
    EXPECT_EQ(session.connection().connectedHost(), "127.0.0.1");
}

TEST_F(ConnectionTest, ThroughTheRelay) {
    relay::RelayServer relay(settings.markers, 0);
    const int agentFd = dialLoopback(relay.port());
    ASSERT_GE(agentFd, 0);
    // The agent announces itself with its padded id between the two markers. This has to go out
    // before serveAgent, so that it precedes anything the simulated agent writes to the socket.
    const std::string hello = settings.markers.start + "ab12@@@@@@@" + settings.markers.end;
    ASSERT_EQ(::send(agentFd, hello.data(), hello.size(), 0), static_cast<ssize_t>(hello.size()));
    serveAgent(agentFd);

    ViewerSession session(config(ConnectionMode::Relay), settings.cipher,
                          ViewerSession::Links{launcher, nullptr, features, window, Clock::system()});
    session.connect("localhost", relay.port(), settings.markers);  // a name, looked up
    // Checked before resume: by the time connect returns, the launcher must have received this
    // code and no other.
    EXPECT_EQ(launcher.codes(), std::vector<uint32_t>{1038});
    session.resume();
    expectPictureAndRemoteEnd(session);
    EXPECT_EQ(relay.pairCount(), 1);
}

TEST_F(ConnectionTest, Listening) {
    ViewerSession session(config(ConnectionMode::Listening), settings.cipher,
                          ViewerSession::Links{launcher, nullptr, features, window, Clock::system()});
    // Here the agent dials and the viewer accepts. The callback keeps a reference to the session,
    // so the listener is declared after it and destroyed before it. The socket must be adopted
    // before resume.
    Listener listener(0, [&session](platform::UniqueFd socket) {
        session.adopt(std::move(socket));
        session.resume();
    });
    listener.resume();
    const int agentFd = dialLoopback(listener.port());
    ASSERT_GE(agentFd, 0);
    serveAgent(agentFd);
    expectPictureAndRemoteEnd(session);
    EXPECT_TRUE(session.accepted());
    EXPECT_EQ(session.connection().connectedHost(), "");
}

TEST_F(ConnectionTest, TheAgentServesAPictureFile) {
    rurovaz::test::TempDir folder;
    const std::filesystem::path png = folder.path() / "picture.png";
    // The agent's options still say 64 by 48, but the framebuffer is expected to be 3 by 2, so the
    // picture's size wins.
    QImage picture(3, 2, QImage::Format_RGB32);
    picture.fill(QColor(0, 0, 255));
    picture.setPixelColor(0, 0, QColor(255, 0, 0));
    picture.setPixelColor(2, 1, QColor(0, 255, 0));
    ASSERT_TRUE(picture.save(QString::fromStdString(png.string()), "PNG"));

    AgentPort port;
    ViewerSession session(config(ConnectionMode::Direct), settings.cipher,
                          ViewerSession::Links{launcher, nullptr, features, window, Clock::system()});
    std::thread accept([&] {
        const int fd = port.accept();
        // serveAgent cannot be used because the options differ. The task copies fd and png, since
        // the accept thread's local fd is gone once that thread ends.
        agent_ = std::async(std::launch::async, [this, fd, png] {
            agentsim::AgentOptions options = agentOptions();
            options.picturePath = png.string();
            agentsim::AgentSession(fd, options, settings.cipher).run();
            ::close(fd);
        });
    });
    session.connect("127.0.0.1", port.port(), settings.markers);
    accept.join();
    session.resume();
    ASSERT_TRUE(window.awaitMessage(message::kClose, 1));
    agent_.get();
    Framebuffer& fb = session.framebuffer();
    AutoLock guard(fb.lock());
    ASSERT_EQ(fb.width(), 3);
    ASSERT_EQ(fb.height(), 2);
    // Red at (0,0) reads as 0, 0, 255 because blue comes first. Full components survive the
    // reduction to five bits: 255 >> 3 = 31, and 31 * 255 / 31 = 255.
    EXPECT_EQ(std::vector<uint8_t>(fb.row(0), fb.row(0) + 4), (std::vector<uint8_t>{0, 0, 255, 2}));
    EXPECT_EQ(std::vector<uint8_t>(fb.row(0) + 4, fb.row(0) + 8), (std::vector<uint8_t>{255, 0, 0, 2}));
    EXPECT_EQ(std::vector<uint8_t>(fb.row(1) + 8, fb.row(1) + 12), (std::vector<uint8_t>{0, 255, 0, 2}));
}

TEST_F(ConnectionTest, ARefusedConnectionNamesHostPortAndError) {
    uint16_t closedPort = 0;
    {
        AgentPort port;  // bound, then closed again: nobody listens there now
        closedPort = port.port();
    }
    TcpConnection connection;
    try {
        connection.connect("127.0.0.1", closedPort);
        FAIL() << "connected to a closed port";
    } catch (const SystemError& e) {
        // The Korean word means "connection failed", and 111 is ECONNREFUSED on Linux.
        EXPECT_EQ(e.message(), "127.0.0.1:" + std::to_string(closedPort) + " 연결실패 (111)");
    }
    EXPECT_FALSE(connection.isConnected());
}

TEST_F(ConnectionTest, AnUnknownHostNameIsRefused) {
    TcpConnection connection;
    try {
        // The .invalid domain is reserved and never resolves, so the lookup fails before the port
        // matters.
        connection.connect("no-such-host.invalid", 52141);
        FAIL() << "resolved an invalid name";
    } catch (const Exception& e) {
        EXPECT_EQ(e.message(), "Failed to get server address");
    }
}

// Without a socket a read must fail, else the session's reader would spin on it.
TEST_F(ConnectionTest, ReadingFromAConnectionWithoutASocketThrows) {
    TcpConnection connection;
    uint8_t byte = 0;
    try {
        connection.receiveExactly({&byte, 1});
        FAIL() << "read without a socket";
    } catch (const platform::TcpError& e) {
        // A missing socket counts as a system error, unlike a connection that was shut down, which
        // reports Aborted.
        EXPECT_EQ(e.kind(), platform::TcpErrorKind::System);
        EXPECT_EQ(e.step(), platform::TcpStep::Read);
        EXPECT_EQ(e.errorNumber(), ENOTCONN);
        EXPECT_EQ(e.message(), "recv error = " + std::to_string(ENOTCONN));
    }
}

// A receive blocked on a silent agent ends once the viewer shuts the connection down.
TEST_F(ConnectionTest, ShutdownEndsABlockedReceive) {
    AgentPort port;
    TcpConnection connection;
    connection.connect("127.0.0.1", port.port());
    const int agentFd = port.accept();
    ASSERT_GE(agentFd, 0);
    // Keeps the agent's end open to the end of the test, so the receive can end only through the
    // shutdown and not because the peer closed.
    platform::UniqueFd agent(agentFd);
    auto receiving = std::async(std::launch::async, [&connection] {
        uint8_t byte = 0;
        try {
            connection.receiveExactly({&byte, 1});
        } catch (const platform::TcpError& e) {
            return e.kind();
        }
        // Reached only if the receive returns without throwing; the value then fails the check for
        // Aborted.
        return platform::TcpErrorKind::System;
    });
    // Nothing makes this wait until the receive has begun, so Aborted is expected whether the
    // receive is already blocked or starts afterwards.
    connection.shutdown();
    ASSERT_EQ(receiving.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_EQ(receiving.get(), platform::TcpErrorKind::Aborted);
}

struct ShutdownCase {
    bool subMonitor;
    bool closedByLauncher;
    std::vector<uint32_t> codes;  // what the launcher's window receives, in order
};

class ShutdownTest : public ConnectionTest, public ::testing::WithParamInterface<ShutdownCase> {};

// The viewer closing (its session object destroyed) sends the end code to the
// launcher's window and closes the launcher pipe, which the launcher sees end.
TEST_P(ShutdownTest, ClosingTheViewerTellsTheLauncher) {
    const ShutdownCase& c = GetParam();
    CommandRecorder recorder;
    platform::WindowEndpoint launcherWindow("Lanmara", "launcher", recorder);
    platform::PipeServer pipeServer("\\\\.\\pipe\\master9");
    // Plays the launcher's end of the pipe: take the check-in, answer it, then read again. The
    // result is true only if that second read returns 0, the end of the pipe, so any further data
    // from the viewer fails the test. It has to be started before checkIn, which needs the answer.
    auto pipeEnded = std::async(std::launch::async, [&pipeServer] {
        if (!pipeServer.waitForClient()) {
            return false;
        }
        char buffer[512];
        pipeServer.read(buffer, sizeof buffer);
        pipeServer.write("acceptok", 8);
        return pipeServer.read(buffer, sizeof buffer) == 0;
    });
    LauncherPipe pipe;
    ASSERT_TRUE(pipe.checkIn("9", "ab12"));

    AgentPort port;
    SessionConfig sessionConfig = config(ConnectionMode::Direct);
    sessionConfig.subMonitor = c.subMonitor;
    LauncherWindow launcherEvents;
    // Held by pointer so that the test can destroy the session at a chosen moment and look at the
    // effects afterwards.
    auto session = std::make_unique<ViewerSession>(
        sessionConfig, settings.cipher, ViewerSession::Links{launcherEvents, &pipe, features, window, Clock::system()});
    std::thread accept([&] {
        const int fd = port.accept();
        agent_ = std::async(std::launch::async, [this, fd] {
            agentsim::AgentOptions options = agentOptions();
            options.script.clear();  // the agent stays until the viewer goes
            agentsim::AgentSession agent(fd, options, settings.cipher);
            agent.run();
            ::close(fd);
        });
    });
    session->connect("127.0.0.1", port.port(), settings.markers);
    accept.join();
    session->resume();
    // Ensures that a running session is closed, not one still starting up.
    ASSERT_TRUE(window.awaitMessage(message::kSessionRunning, 0));
    if (c.closedByLauncher) {
        session->closedByLauncher();
    }
    session.reset();

    // Read without waiting, so every code must have been delivered by the time the session's
    // destructor returns.
    EXPECT_EQ(recorder.commands(), c.codes);
    ASSERT_EQ(pipeEnded.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_TRUE(pipeEnded.get());
    // The pipe object belongs to the test and is still alive, so it was the session that closed
    // it.
    EXPECT_FALSE(pipe.isOpen());
    ASSERT_EQ(agent_.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    // An end that comes from the viewer's side must not be logged as the agent's.
    EXPECT_FALSE(log.contains("Remote End"));
}

// Each case expects 1030 first. A plain viewer then sends 1031 and a sub-monitor viewer 1058,
// while one closed by the launcher sends nothing more.
INSTANTIATE_TEST_SUITE_P(Modes, ShutdownTest,
                         ::testing::Values(ShutdownCase{false, false, {1030, 1031}},
                                           ShutdownCase{true, false, {1030, 1058}}, ShutdownCase{false, true, {1030}}),
                         [](const ::testing::TestParamInfo<ShutdownCase>& info) {
                             return std::string(info.param.closedByLauncher ? "ClosedByLauncher"
                                                : info.param.subMonitor     ? "SubMonitorViewer"
                                                                            : "Viewer");
                         });

// The file module's "successFileTransfer" on the viewer's pipe: a listening session tells the agent (extension 48,
// short before the agent's level is known), any other session tells nobody.
TEST_F(ConnectionTest, TheFileModuleReadyNoticeReachesTheAgentOnlyInListeningMode) {
    for (ConnectionMode mode : {ConnectionMode::Listening, ConnectionMode::Relay}) {
        SCOPED_TRACE(mode == ConnectionMode::Listening ? "listening" : "relay");
        AgentPort port;
        ViewerSession session(config(mode), settings.cipher,
                              ViewerSession::Links{launcher, nullptr, features, window, Clock::system()});
        // Both modes adopt a ready socket, even relay, so the mode is the only difference between
        // the two rounds. Dialling before accepting works on one thread because the port is
        // already listening.
        session.adopt(platform::UniqueFd(dialLoopback(port.port())));
        const platform::UniqueFd agent(port.accept());
        std::unique_ptr<platform::PipeClient> pipe;
        // Opening the pipe throws until the session has created it, so a failure just means
        // another try.
        ASSERT_TRUE(rurovaz::test::eventually([&] {
            try {
                pipe = std::make_unique<platform::PipeClient>("\\\\.\\pipe\\" + session.pipeServer()->name());
                return true;
            } catch (const Exception&) {
                return false;
            }
        }));
        // The length counts the terminating zero: 19 letters and one more byte. The question below
        // is 17 and one in the same way.
        const std::string ready("successFileTransfer", 20);
        pipe->write(ready.data(), ready.size());
        // The pipe is served in order: once this is answered, the notice before it has been handled.
        const std::string ask("checkFileTransfer", 18);
        pipe->write(ask.data(), ask.size());
        char reply[8];
        ASSERT_EQ(pipe->read(reply, sizeof reply), 1u);

        uint8_t sent[4] = {};
        // No waiting is needed, as the notice has been handled by now. The buffer is larger than
        // the expected two bytes, so that surplus bytes would show up in the count.
        const ssize_t got = ::recv(agent.get(), sent, sizeof sent, MSG_DONTWAIT);
        if (mode == ConnectionMode::Listening) {
            ASSERT_EQ(got, 2);
            EXPECT_EQ(sent[0], 100);
            EXPECT_EQ(sent[1], 48);
        } else {
            // -1 with EAGAIN means an open connection with nothing sent; a closed one would give
            // 0.
            EXPECT_EQ(got, -1);
            EXPECT_EQ(errno, EAGAIN);
        }
    }
}

}  // namespace
}  // namespace rurovaz::viewer::test
