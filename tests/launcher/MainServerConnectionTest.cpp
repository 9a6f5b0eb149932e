/*
 * Runs CMainServerConnection against the fixture's gateway and main servers and checks each side
 * of it: the raw frames the server received, the commands posted to the window, the log and the
 * connection's own state. A test starts the servers, makes a connection, calls start and then
 * waits for a window command or a frame count before it compares anything, because the work is
 * done on other threads. Expected frames are spelled out as text and wrapped by frameByHand. The
 * last test replaces real time with a manual clock to check the pauses.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "common/contracts/LauncherEventCodes.h"
#include "tests/launcher/LauncherFixture.h"
#include "tests/support/CaseName.h"
#include "tests/support/ManualClock.h"

namespace rurovaz::test {
namespace {

using launcher::CMainServerConnection;
namespace event = launcher_event;

const std::string kMarker = "<<RUROVAZ-RELAY-01>>";
// MD5("1234"), the well-known digest.
const std::string kDigest1234 = "81dc9bdb52d04dc20036dbd8313ed055";

// The two log-ins differ only in CertType: 10 for the first attempt, 11 for one sent by
// SendWantConnectCmd(true). The ID "abc" is filled up with eight @ to 11 characters, and the
// password travels as its MD5 digest.
std::string loginText(const std::string& certType) {
    return kMarker + "s0000001670" + "IP=192.168.0.10|!#!|CertType=" + certType +
           "|!#!|QoraCID=abc@@@@@@@@|!#!|PW=" + kDigest1234 + "|!#!|ServiceType=rurovaz|!#!|MobileType=PC|!#!|";
}

// Keeps the posting order and drops messages other than kCommandMessage. Tests compare the whole
// vector, so an extra or repeated command fails them as well as a missing one.
std::vector<int64_t> commands(const RecordingWindowSink& window) {
    std::vector<int64_t> ids;
    for (const WindowMessage& m : window.messages()) {
        if (m.id == kCommandMessage) {
            ids.push_back(m.wParam);
        }
    }
    return ids;
}

class MainServerConnectionTest : public LauncherTest {};

TEST_F(MainServerConnectionTest, LogsInWithByteExactFramesAndLogsOutOnStop) {
    startServers();
    auto connection = makeConnection();
    ASSERT_TRUE(connection->start("abc", "1234"));
    ASSERT_TRUE(window_.awaitCommand(event::kLoginFinished));
    // The window command does not tell what the server has received so far, so the frame count is
    // awaited before frames[2] is indexed.
    awaitMainFrames(3);

    const std::vector<std::string> frames = mainFramesRaw();
    EXPECT_EQ(frames[0], frameByHand(loginText("10")));
    EXPECT_EQ(frames[1], frameByHand(commandText("CMD=ClientLogin|!#!|")));
    EXPECT_EQ(frames[2], frameByHand(commandText("CMD=RequestSeed|!#!|ViewConnectedWnd=1|!#!|")));
    EXPECT_TRUE(connection->isLoggedIn());
    EXPECT_EQ(commands(window_), (std::vector<int64_t>{event::kLoginAccepted, event::kLoginFinished}));
    EXPECT_TRUE(log_.contains("서버 연결 성공 (127.0.0.1:" + std::to_string(settings_.ports.main) + ")"));

    // The keep-alive thread sleeps now; stopping must end it and send the log-out.
    connection->terminate();
    EXPECT_TRUE(log_.contains("Ping 쓰레드 종료 Event가 온다."));
    EXPECT_TRUE(log_.contains("Ping 쓰레드 종료\n"));
    awaitMainFrames(4);
    EXPECT_EQ(mainFramesRaw()[3], frameByHand(commandText("CMD=ClientLogout|!#!|")));
    // Session 0 is the first connection the server took. The wait is for the launcher's side to
    // close it, which follows the log-out frame.
    EXPECT_TRUE(main_->server().awaitClosed(0));
    EXPECT_FALSE(connection->isLoggedIn());
    // Destroying the object after terminate has to be as quiet as the stop itself, so the command
    // list is compared again after both.
    connection.reset();
    // A stop asked for by the launcher is no lost connection.
    EXPECT_EQ(commands(window_), (std::vector<int64_t>{event::kLoginAccepted, event::kLoginFinished}));
}

TEST_F(MainServerConnectionTest, GatewayQueryIsByteExactAndItsAddressIsStored) {
    startServers();
    storeGateway("127.0.0.1");
    auto connection = makeConnection();
    ASSERT_TRUE(connection->start("abcdefghijklmn", "1234"));
    ASSERT_TRUE(window_.awaitCommand(event::kLoginFinished));
    const auto frames = gateway_->server().frames();
    // A fatal check, since frames[0] below would be out of range if the gateway had received
    // nothing.
    ASSERT_EQ(frames.size(), 1u);
    // An ID of 11 or more characters is cut to its first 11.
    EXPECT_EQ(frames[0].raw, frameByHand(kMarker + "s0000001677QoraCID=abcdefghijk|!#!|"));
    EXPECT_EQ(storedGateway(), "127.0.0.1");
}

TEST_F(MainServerConnectionTest, SecondStartIsRefusedBeforeItChangesTheLogIn) {
    startServers();
    auto connection = makeConnection();
    ASSERT_TRUE(connection->start("abc", "1234"));
    ASSERT_TRUE(window_.awaitCommand(event::kLoginFinished));

    // The first connection is still logged in here. Had the refused call stored its arguments
    // before returning false, the ID and digest below and the log-in sent again would carry them.
    EXPECT_FALSE(connection->start("intruder", "9999"));
    EXPECT_EQ(connection->paddedId(), "abc@@@@@@@@");
    EXPECT_EQ(connection->passwordDigest(), kDigest1234);
    // A log-in sent again on this connection still names the first ID and password.
    connection->SendWantConnectCmd(true);
    // One kLoginFinished is already on record from the first log-in, so the test counts up to two
    // instead of waiting for the command to appear.
    ASSERT_TRUE(eventually([&] {
        const std::vector<int64_t> ids = commands(window_);
        return std::count(ids.begin(), ids.end(), event::kLoginFinished) == 2;
    }));
    // Indexes 0 to 2 hold the first log-in, ClientLogin and RequestSeed, which puts the repeated
    // log-in at index 3. The session count of 1 shows that it went out without a new connection.
    EXPECT_EQ(mainFramesRaw()[3], frameByHand(loginText("11")));
    EXPECT_EQ(main_->server().sessionCount(), 1u);
}

// One refusal: the reason the server sends, the window command it must lead to, and the text the
// connection keeps. The text is empty where the reason is not kept for display.
struct RefusalCase {
    const char* reason;
    int64_t event;
    const char* messageText;
};

// GoogleTest finds this by argument-dependent lookup and prints the reason instead of the struct's
// bytes. The quotes keep the empty reason visible.
void PrintTo(const RefusalCase& c, std::ostream* out) { *out << '"' << c.reason << '"'; }

// The thread may still be running when its last command is seen, so its end is polled for rather
// than checked once.
bool awaitThreadEnd(const CMainServerConnection& connection) {
    return eventually([&] { return !connection.isActive(); });
}

class RefusalTest : public LauncherTest, public testing::WithParamInterface<RefusalCase> {};

TEST_P(RefusalTest, RefusalPostsItsEventAndKeepsItsText) {
    const RefusalCase& c = GetParam();
    sim::MainServerScript script;
    script.login = sim::MainServerScript::Login::Refuse;
    script.refusal = c.reason;
    startServers(script);
    auto connection = makeConnection();
    ASSERT_TRUE(connection->start("abc", "1234"));
    ASSERT_TRUE(window_.awaitCommand(c.event));
    // A refusal ends the connection thread by itself, EXISTS_FAIL excepted.
    if (c.event != event::kAlreadyInUse) {
        EXPECT_TRUE(awaitThreadEnd(*connection));
    } else {
        // The thread stays because the question whether to log in anyway is still open:
        // SendWantConnectCmd(true) answers it on this same connection.
        EXPECT_TRUE(connection->isActive());
    }
    // Called on a thread that has already ended as well as on a running one; in both cases the
    // refusal's command must remain the only one posted.
    connection->terminate();
    EXPECT_EQ(commands(window_), (std::vector<int64_t>{c.event}));
    EXPECT_EQ(connection->messageText(), c.messageText);
    EXPECT_FALSE(connection->isLoggedIn());
}

// The two matches differ. PW_FAIL must be the whole reason, so PW_FAIL2 is an ordinary refusal
// with its text kept, while USER_FAIL is found inside ERR_USER_FAIL_42 and leaves the text empty.
// Other reasons are kept as they came.
INSTANTIATE_TEST_SUITE_P(Reasons, RefusalTest,
                         testing::Values(RefusalCase{"PW_FAIL", event::kPasswordRefused, ""},
                                         // Only the exact text counts as a wrong password.
                                         RefusalCase{"PW_FAIL2", event::kRefused, "PW_FAIL2"},
                                         RefusalCase{"EXISTS_FAIL", event::kAlreadyInUse, ""},
                                         // USER_FAIL anywhere in the reason: shown as text 405.
                                         RefusalCase{"ERR_USER_FAIL_42", event::kRefused, ""},
                                         RefusalCase{"대기중 없음", event::kRefused, "대기중 없음"},
                                         RefusalCase{"", event::kRefused, ""}),
                         [](const testing::TestParamInfo<RefusalCase>& info) { return caseName(info.param.reason); });

TEST_F(MainServerConnectionTest, RefusalReasonArrivesInTheLegacyCodePage) {
    sim::MainServerScript script;
    // The scripted server gives no answer of its own, so the hand-built refusal below is the only
    // one the launcher gets.
    script.login = sim::MainServerScript::Login::Silent;
    startServers(script);
    auto connection = makeConnection();
    ASSERT_TRUE(connection->start("abc", "1234"));
    // Once the log-in frame is in, the server surely has a session for sendRawToLatest to write
    // to.
    awaitMainFrames(1);
    // "대기중 없음" as a server on a Korean system sends it: CP949.
    ASSERT_TRUE(main_->server().sendRawToLatest(
        frameByHand(kMarker + "s0000001672MSG=\xB4\xEB\xB1\xE2\xC1\xDF\x20\xBE\xF8\xC0\xBD|!#!|")));
    ASSERT_TRUE(window_.awaitCommand(event::kRefused));
    EXPECT_TRUE(awaitThreadEnd(*connection));
    EXPECT_EQ(connection->messageText(), "대기중 없음");
}

TEST_F(MainServerConnectionTest, ExistsFailAnsweredYesSendsForcedLoginOnTheSameSocket) {
    sim::MainServerScript script;
    script.login = sim::MainServerScript::Login::ExistsThenAccept;
    startServers(script);
    auto connection = makeConnection();
    ASSERT_TRUE(connection->start("abc", "1234"));
    ASSERT_TRUE(window_.awaitCommand(event::kAlreadyInUse));

    connection->SendWantConnectCmd(true);
    ASSERT_TRUE(window_.awaitCommand(event::kLoginFinished));
    awaitMainFrames(2);
    const auto frames = main_->server().frames();
    EXPECT_EQ(frames[0].raw, frameByHand(loginText("10")));
    EXPECT_EQ(frames[1].raw, frameByHand(loginText("11")));
    // Both log-ins came in on session 0 and no other session was opened, so the forced log-in did
    // not reconnect.
    EXPECT_EQ(frames[1].session, 0);
    EXPECT_EQ(main_->server().sessionCount(), 1u);
    EXPECT_EQ(commands(window_),
              (std::vector<int64_t>{event::kAlreadyInUse, event::kLoginAccepted, event::kLoginFinished}));
}

TEST_F(MainServerConnectionTest, LateAcceptancePausesThenPingsOnTheKeepAliveInterval) {
    // Declared before the connection, so it is destroyed after it and outlives the threads that
    // wait on it. Each step below first waits for a waiter and then moves the time; moved too
    // early, the time would pass before the wait had begun.
    ManualClock clock;
    clock_ = &clock;
    sim::MainServerScript script;
    script.login = sim::MainServerScript::Login::AcceptLate;
    startServers(script);
    auto connection = makeConnection();
    ASSERT_TRUE(connection->start("abc", "1234"));
    // The pause after the gateway exchange.
    ASSERT_TRUE(clock.awaitWaiters(1));
    EXPECT_TRUE(main_->server().frames().empty());
    clock.advance(std::chrono::milliseconds(10));
    ASSERT_TRUE(window_.awaitCommand(event::kLoginAccepted));

    // 673: "ClientLogin" only after 2,000 ms.
    ASSERT_TRUE(clock.awaitWaiters(1));
    // 1,999 ms leave the log-in as the only frame; the next millisecond completes the 2,000 and
    // lets ClientLogin out.
    clock.advance(std::chrono::milliseconds(1999));
    EXPECT_EQ(main_->server().frames().size(), 1u);
    clock.advance(std::chrono::milliseconds(1));
    awaitMainFrames(2);
    EXPECT_EQ(mainFramesRaw()[1], frameByHand(commandText("CMD=ClientLogin|!#!|")));

    // Then 100 ms before the keep-alive starts and the seed is asked for.
    ASSERT_TRUE(clock.awaitWaiters(1));
    clock.advance(std::chrono::milliseconds(100));
    ASSERT_TRUE(window_.awaitCommand(event::kLoginFinished));
    awaitMainFrames(3);
    // Only the keep-alive thread waits on the clock now.
    ASSERT_TRUE(clock.awaitWaiters(1));
    // Together the two steps make 150,000 ms, the wait before the first PING.
    clock.advance(std::chrono::milliseconds(149999));
    clock.advance(std::chrono::milliseconds(1));
    awaitMainFrames(4);
    EXPECT_EQ(mainFramesRaw()[3], frameByHand(commandText("CMD=PING|!#!|")));

    // The log-out goes out before any of the stop's own waits. The clock then moves once, by the 50 ms the
    // stop waits after it, and only once the keep-alive has ended may it run freely: the keep-alive, asleep
    // until its next ping, must not reach it first.
    std::thread stopper([&] { connection->terminate(); });
    // terminate waits on the manual clock itself, so it runs on the stopper thread while this one
    // moves the time. Called from here it would block with nobody left to advance the clock.
    awaitMainFrames(5);
    EXPECT_EQ(mainFramesRaw()[4], frameByHand(commandText("CMD=ClientLogout|!#!|")));
    // The two waiters are the keep-alive and the stop. Moving 50 ms releases the stop but leaves
    // the keep-alive far from its next 150,000 ms mark.
    ASSERT_TRUE(clock.awaitWaiters(2));
    clock.advance(std::chrono::milliseconds(50));
    ASSERT_TRUE(log_.awaitMessage("Ping 쓰레드 종료\n"));
    // The stop waits in further steps whose number is not assumed here: time moves 50 ms whenever
    // somebody waits, until the log shows the stop's count line.
    while (!log_.contains("Waiting Count")) {
        if (clock.waiterCount() > 0) {
            clock.advance(std::chrono::milliseconds(50));
        }
        std::this_thread::yield();
    }
    stopper.join();
    // Log-in, ClientLogin, RequestSeed, PING and ClientLogout make five. A sixth would be a stray
    // frame sent during the stop, and its body is printed.
    EXPECT_EQ(main_->server().frames().size(), 5u) << main_->server().frames().back().frame.body;
}

}  // namespace
}  // namespace rurovaz::test
