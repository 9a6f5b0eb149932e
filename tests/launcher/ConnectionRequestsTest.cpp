/*
 * Runs a logged-in launcher connection against a scripted main server and checks what each server
 * order leads to: frames sent back, programs started, hand-over text, window commands and log
 * lines. logIn must come first in each test, since it creates the connection and waits for the
 * three log-in frames; a test's own frames therefore begin at index 3. Sockets and pipes are real,
 * while the waits under test run on the fixture's clock, which the tests advance by hand.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "common/cipher/HandOverFile.h"
#include "common/contracts/LauncherEventCodes.h"
#include "platform/ipc/NamedPipe.h"
#include "platform/ipc/WindowEndpoint.h"
#include "platform/net/Tcp.h"
#include "tests/launcher/LauncherFixture.h"
#include "tests/platform/ipc/NullWindowHandler.h"

namespace rurovaz::test {
namespace {

namespace event = launcher_event;

// Plays the agent of the listening test: connects to the launcher's port and
// sends `bytes`; returns what came back before the launcher closed.
std::string agentConnects(uint16_t port, const std::string& bytes) {
    // There is no second try at connecting, so callers first wait for the TryConnectMe frame,
    // which shows that the launcher has turned to the listening test.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string answer;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size())) {
        // Reading ends when the launcher closes; the 10-second limit keeps a launcher that never
        // does from hanging the test.
        const timeval limit{10, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        char buffer[64];
        ssize_t n;
        while ((n = ::recv(fd, buffer, sizeof buffer, 0)) > 0) {
            answer.append(buffer, static_cast<size_t>(n));
        }
    }
    ::close(fd);
    return answer;
}

class ConnectionRequestsTest : public LauncherTest {
protected:
    // `useDriver` comes back as USEDRIVER=1 or 0 in the frames the launcher sends. The ASSERT
    // lines here leave only this helper, not the test that called it.
    void logIn(bool useDriver = true) {
        sim::MainServerScript script;
        // The agent is reachable at 127.0.0.1; this PC is behind a NAT (outer address differs).
        script.agentAddress = "127.0.0.1";
        script.launcherOuterAddress = "203.0.113.7";
        startServers(script);
        connection_ = makeConnection();
        connection_->setUseDriver(useDriver);
        ASSERT_TRUE(connection_->start("abc", "1234"));
        ASSERT_TRUE(window_.awaitCommand(event::kLoginFinished));
        awaitMainFrames(3);
    }

    // The connection goes while the rest of the fixture is still whole.
    void TearDown() override { connection_.reset(); }

    // `items` are written just as they travel: name=value, each closed by "|!#!|".
    void sendFromServer(const std::string& items) {
        ASSERT_TRUE(main_->server().sendRawToLatest(frameByHand("<<RUROVAZ-RELAY-01>>s0000001664" + items)));
    }

    // Opens the file anew on each call, so the text is that of the latest start.
    std::string handOverText() const {
        return HandOverFile(dataDir_.path() / "Brindlecom" / "QORAOpt.bin", settings_.cipher).read();
    }

    std::string port() const { return std::to_string(settings_.ports.agent); }
    // The text expected whenever the session goes over the relay: `relay=` stands where a direct
    // or listening viewer gets `qoraid=`. It asks the connection for its pipe ID, so it works only
    // after logIn.
    std::string relayArguments() const {
        return "pipe=" + connection_->pipeId() +
               "<br>relay=abc@@@@@@@@<br>outerip=203.0.113.7<br>ip=127.0.0.1<br>port=" + port();
    }

    std::unique_ptr<launcher::CMainServerConnection> connection_;
    NullWindowHandler idle_;
};

TEST_F(ConnectionRequestsTest, DirectTestPassingReportsToTheServerAndExecViewerStartsDirect) {
    logIn();
    // The agent answers the direct test with its RFB greeting.
    in_addr loopback{};
    loopback.s_addr = htonl(INADDR_LOOPBACK);
    // Listening begins before the order is sent, so the launcher's connect succeeds even if the
    // thread has not reached accept yet.
    const platform::UniqueFd listener = platform::listenTcp(loopback, settings_.ports.agent, 1);
    std::thread agent([&listener] {
        const int peer = ::accept(listener.get(), nullptr, nullptr);
        [[maybe_unused]] const ssize_t n = ::send(peer, "RFB 003.008\n", 12, MSG_NOSIGNAL);
        char drain[16];
        // Holds the connection open until the launcher closes its side, so the join below also
        // shows that the test socket was given up.
        while (::recv(peer, drain, sizeof drain, 0) > 0) {
        }
        ::close(peer);
    });
    sendFromServer("CMD=ConnectMe|!#!|");
    awaitMainFrames(4);
    agent.join();
    EXPECT_EQ(mainFramesRaw()[3], frameByHand(commandText("CMD=DisconnectTestSocket|!#!|USEDRIVER=1|!#!|")));
    // Passing the test starts nothing by itself; the viewer waits for the server's ExecViewer.
    EXPECT_TRUE(programs_.starts().empty());

    sendFromServer("CMD=ExecViewer|!#!|");
    ASSERT_TRUE(programs_.awaitStarts(1));
    EXPECT_EQ(programs_.starts()[0].program, "Veskor.exe");
    EXPECT_EQ(handOverText(), "pipe=" + connection_->pipeId() +
                                  "<br>qoraid=abc@@@@@@@@<br>outerip=203.0.113.7<br>ip=127.0.0.1<br>port=" + port());
    EXPECT_TRUE(eventually([&] { return connection_->isViewerStarted(); }));
}

TEST_F(ConnectionRequestsTest, ListeningTestWithTheTokenStartsAListeningViewer) {
    logIn(false);
    // Nobody answers the direct test, so the launcher listens and tells the server.
    sendFromServer("CMD=ConnectMe|!#!|");
    awaitMainFrames(4);
    EXPECT_EQ(mainFramesRaw()[3], frameByHand(commandText("CMD=TryConnectMe|!#!|IP=192.168.0.10|!#!|")));
    // The launcher proves itself by sending the same token back. The port is the one the direct
    // test tried in vain, now held by the launcher.
    EXPECT_EQ(agentConnects(settings_.ports.agent, settings_.listenToken), settings_.listenToken);

    ASSERT_TRUE(programs_.awaitStarts(1));
    EXPECT_EQ(handOverText(),
              "pipe=" + connection_->pipeId() + "<br>qoraid=abc@@@@@@@@<br>outerip=203.0.113.7<br>listen=" + port());
    // Once the listening viewer's window exists, the server is told.
    platform::WindowEndpoint daemon("QORA_Viewer Daemon", "daemon", idle_);
    awaitMainFrames(5);
    EXPECT_EQ(mainFramesRaw()[4],
              frameByHand(commandText("CMD=ConnectMe|!#!|IP=192.168.0.10|!#!|USEDRIVER=0|!#!|AgentID=abc@@@@@@@@|!#!|"
                                      "CID=abc@@@@@@@@|!#!|")));
    EXPECT_TRUE(log_.contains("RemoteViewer Daemon 실행됨"));
}

TEST_F(ConnectionRequestsTest, ListeningViewerWithoutItsWindowIsReportedAsNotStarted) {
    // Set before logIn, because that is where the connection is made.
    daemonWaitLimit_ = std::chrono::milliseconds(300);
    logIn();
    sendFromServer("CMD=ConnectMe|!#!|");
    awaitMainFrames(4);
    EXPECT_EQ(agentConnects(settings_.ports.agent, settings_.listenToken), settings_.listenToken);
    ASSERT_TRUE(programs_.awaitStarts(1));
    // No daemon window comes: once the limit has passed (the keep-alive waits
    // too), the operator is told instead of waiting for ever.
    ASSERT_TRUE(time_.awaitWaiters(2));
    time_.advance(daemonWaitLimit_);
    ASSERT_TRUE(window_.awaitCommand(event::kViewerStartFailed));
    EXPECT_TRUE(log_.contains("RemoteViewer Daemon 대기 시간 초과"));
    // Still the three log-in frames and TryConnectMe: the server is not told of a viewer that
    // never got ready.
    EXPECT_EQ(main_->server().frames().size(), 4u);
}

TEST_F(ConnectionRequestsTest, EndingTheViewerWaitsForItsCheckIn) {
    logIn();
    sendFromServer("CMD=ExecRelay|!#!|");
    ASSERT_TRUE(eventually([&] { return connection_->isViewerStarted(); }));
    // endViewer blocks until the viewer has checked in, and the check-in is sent from this thread,
    // so the call needs another one.
    std::thread ender([&] { connection_->endViewer(); });
    // Not ended before the viewer checked in on the pipe.
    EXPECT_TRUE(programs_.terminated().empty());
    platform::PipeClient viewer("master" + connection_->pipeId());
    const std::string checkIn = "checkClient:abc@@@@@@@@";
    // The extra byte sends the terminating zero along with the text.
    viewer.write(checkIn.c_str(), checkIn.size() + 1);
    ender.join();
    EXPECT_EQ(programs_.terminated(), (std::vector<std::string>{"Veskor.exe"}));
    EXPECT_TRUE(connection_->isViewerAccepted());
}

TEST_F(ConnectionRequestsTest, WrongTokenGetsNoReplyAndFallsBackToRelay) {
    logIn();
    sendFromServer("CMD=ConnectMe|!#!|");
    awaitMainFrames(4);
    // The launcher closes without a word, and the viewer then starts over the relay with no
    // further order from the server.
    EXPECT_EQ(agentConnects(settings_.ports.agent, "not-the-token-123"), "");
    ASSERT_TRUE(programs_.awaitStarts(1));
    EXPECT_EQ(handOverText(), relayArguments());
    EXPECT_TRUE(log_.contains("연결은 됫으나 잘못된 데이터가 왔다 not-the-token-123"));
    EXPECT_TRUE(log_.contains("Relay로 실행"));
}

TEST_F(ConnectionRequestsTest, AgentThatNeverConnectsFallsBackToRelayOnlyOnceTheWaitHasPassed) {
    logIn();
    sendFromServer("CMD=ConnectMe|!#!|");
    awaitMainFrames(4);
    // The clock has not moved since the listening test began, so falling back now would be too
    // early.
    EXPECT_TRUE(programs_.starts().empty());
    // The wait for the agent ends on the clock alone, however slow the machine.
    ASSERT_TRUE(eventually([&] {
        time_.advance(std::chrono::milliseconds(1000));
        return !programs_.starts().empty();
    }));
    EXPECT_EQ(handOverText(), relayArguments());
    EXPECT_TRUE(log_.contains("일정 시간동안 accept 없어서 패스"));
    EXPECT_TRUE(log_.contains("Relay로 실행"));
}

TEST_F(ConnectionRequestsTest, RunningListeningViewerSkipsTheListeningTest) {
    logIn();
    // The window must exist before the order arrives, as the launcher looks for it when it handles
    // ConnectMe.
    platform::WindowEndpoint daemon("QORA_Viewer Daemon", "daemon", idle_);
    sendFromServer("CMD=ConnectMe|!#!|");
    ASSERT_TRUE(programs_.awaitStarts(1));
    EXPECT_EQ(handOverText(), relayArguments());
    // No fourth frame: neither TryConnectMe nor a direct-test report went to the server.
    EXPECT_EQ(main_->server().frames().size(), 3u);
    EXPECT_TRUE(log_.contains("이미 Viewer Daemon 실행되어 잇음"));
}

TEST_F(ConnectionRequestsTest, BothBehindDifferentNatsStartRelayWithoutAWord) {
    logIn();
    sendFromServer("CMD=ConnectMe|!#!|OUTERIP=198.51.100.4|!#!|");
    ASSERT_TRUE(programs_.awaitStarts(1));
    EXPECT_EQ(handOverText(), relayArguments());
    EXPECT_EQ(main_->server().frames().size(), 3u);
    EXPECT_TRUE(log_.contains("QORA 서버 외부 IP = 198.51.100.4"));
}

TEST_F(ConnectionRequestsTest, ViewerThatCannotStartIsReportedToTheWindow) {
    logIn();
    // Set after the log-in, so that only the start caused by ExecRelay fails.
    programs_.failStarts();
    sendFromServer("CMD=ExecRelay|!#!|");
    ASSERT_TRUE(window_.awaitCommand(event::kViewerStartFailed));
    EXPECT_FALSE(connection_->isViewerStarted());
    // The hand-over file was written all the same.
    EXPECT_EQ(handOverText(), relayArguments());
}

TEST_F(ConnectionRequestsTest, RelayReportsSecondMonitorAndEndingTheViewer) {
    logIn(false);
    connection_->reportRelayConnected(false);
    // `true` reports the second monitor, whose relay ID has an underscore in front and one "@"
    // fewer: "abc@@@@@@@@" and "_abc@@@@@@@" are both 11 characters long.
    connection_->reportRelayConnected(true);
    awaitMainFrames(5);
    EXPECT_EQ(mainFramesRaw()[3],
              frameByHand(commandText("CMD=ConnectRelayServer|!#!|USEDRIVER=0|!#!|RelayID=abc@@@@@@@@|!#!|")));
    EXPECT_EQ(mainFramesRaw()[4],
              frameByHand(commandText("CMD=ConnectRelayServer|!#!|USEDRIVER=0|!#!|RelayID=_abc@@@@@@@|!#!|")));

    connection_->startSecondMonitorViewer();
    ASSERT_TRUE(programs_.awaitStarts(1));
    // There is no `pipe=` entry here, unlike in the session viewer's text, so this viewer is given
    // no pipe to check in on.
    EXPECT_EQ(handOverText(),
              "relay=_abc@@@@@@@<br>outerip=203.0.113.7<br>ip=127.0.0.1<br>port=" + port() + "<br>submonitor=1");
    // A second-monitor viewer is not the session's viewer.
    EXPECT_FALSE(connection_->isViewerStarted());

    // Called on the test's own thread: with no session viewer started there is no check-in to wait
    // for, yet the program is still terminated.
    connection_->endViewer();
    EXPECT_EQ(programs_.terminated(), (std::vector<std::string>{"Veskor.exe"}));
}

TEST_F(ConnectionRequestsTest, ExecFileStartsTheFileModuleAndWatchesItsWindow) {
    logIn();
    // The window is there before the module starts, so the watch finds it at once. Its title
    // carries the padded ID of the session.
    auto window = std::make_unique<platform::WindowEndpoint>("TobrelWindow", "파일 전송 - abc@@@@@@@@", idle_);
    sendFromServer("CMD=ExecFile|!#!|");
    ASSERT_TRUE(programs_.awaitStarts(1));
    EXPECT_EQ(programs_.starts()[0].program, "Tobrel.exe");
    EXPECT_EQ(programs_.starts()[0].commandLine,
              "/relay abc@@@@@@@@ 127.0.0.1:" + std::to_string(settings_.ports.file));
    ASSERT_TRUE(awaitLog("파일전송프로그램 실행됨"));
    // A zero wait only looks: while the window exists, the session must not be reported as ended.
    EXPECT_FALSE(window_.awaitCommand(event::kSessionEnded, std::chrono::milliseconds(0)));
    window.reset();
    // The watch looks every 500 ms; the keep-alive waits beside it.
    ASSERT_TRUE(time_.awaitWaiters(2));
    // Advanced only once both waits are in place, so this single step brings the watch to its next
    // look, which finds the window gone.
    time_.advance(std::chrono::milliseconds(500));
    ASSERT_TRUE(window_.awaitCommand(event::kSessionEnded));
    EXPECT_TRUE(log_.contains("파일전송 윈도우 종료됨"));
}

}  // namespace
}  // namespace rurovaz::test
