/*
 * Plays the main server towards a launcher that is already logged in and checks how it reacts to
 * commands, broken lengths and a closed socket. SetUp completes the log-in, so each test starts
 * with three frames already received and two commands already posted. Tests then send hand-built
 * frames and check the commands that follow, the stored process names and the frames the launcher
 * sends back.
 */
#include <gtest/gtest.h>

#include "common/contracts/LauncherEventCodes.h"
#include "tests/launcher/LauncherFixture.h"
#include "tests/support/CaseName.h"

namespace rurovaz::test {
namespace {

namespace event = launcher_event;

class ServerCommandsTest : public LauncherTest {
protected:
    void SetUp() override {
        startServers();
        connection_ = makeConnection();
        ASSERT_TRUE(connection_->start("abc", "1234"));
        ASSERT_TRUE(window_.awaitCommand(event::kLoginFinished));
        // Waiting for all three log-in frames fixes the numbering: the first frame a test itself
        // causes is at index 3.
        awaitMainFrames(3);
    }

    // Ends the connection while the fixture's servers, window and log still exist.
    void TearDown() override { connection_.reset(); }

    // A frame built by hand from the server's side.
    void sendFromServer(const std::string& items, const std::string& code = "664") {
        // A failed assertion returns from this helper only; the calling test goes on and fails at
        // its next wait.
        ASSERT_TRUE(main_->server().sendRawToLatest(frameByHand("<<RUROVAZ-RELAY-01>>s0000001" + code + items)));
    }

    // Leaves out the two log-in commands by their value, wherever they stand in the record, so a
    // log-in reported a second time would not show up here.
    std::vector<int64_t> commandsAfterLogin() const {
        std::vector<int64_t> ids;
        for (const WindowMessage& m : window_.messages()) {
            if (m.wParam != event::kLoginAccepted && m.wParam != event::kLoginFinished) {
                ids.push_back(m.wParam);
            }
        }
        return ids;
    }

    std::unique_ptr<launcher::CMainServerConnection> connection_;
};

struct EndingCase {
    const char* items;
    int64_t event;
};

class EndingCommandTest : public ServerCommandsTest, public testing::WithParamInterface<EndingCase> {};

TEST_P(EndingCommandTest, CommandEndsTheConnectionWithItsEvent) {
    sendFromServer(GetParam().items);
    ASSERT_TRUE(window_.awaitCommand(GetParam().event));
    EXPECT_EQ(commandsAfterLogin(), (std::vector<int64_t>{GetParam().event}));
}

// One command name ends with the other, yet they lead to different events, so CLIENT_ANOTHER must
// not be taken for ANOTHER.
INSTANTIATE_TEST_SUITE_P(Commands, EndingCommandTest,
                         testing::Values(EndingCase{"CMD=ANOTHER|!#!|", event::kConnectionLost},
                                         EndingCase{"CMD=CLIENT_ANOTHER|!#!|", event::kReplacedByAnotherOperator}),
                         [](const testing::TestParamInfo<EndingCase>& info) { return caseName(info.param.items); });

TEST_F(ServerCommandsTest, ServerClosingTheSocketIsALostConnection) {
    ASSERT_TRUE(main_->server().closeLatest());
    ASSERT_TRUE(window_.awaitCommand(event::kConnectionLost));
    EXPECT_TRUE(log_.contains("소켓 종료 0 recv error = 0"));
    EXPECT_EQ(commandsAfterLogin(), (std::vector<int64_t>{event::kConnectionLost}));
}

// The bytes 01 10 00 00 are a little-endian length of 0x1001, which is 4,097 and one more than the
// limit. The explicit size of 4 keeps the two zero bytes, at which a plain C string would end.
TEST_F(ServerCommandsTest, OversizedFrameEndsTheConnectionAsLost) {
    // An announced length beyond 4,096 bytes is refused before anything is read for it.
    ASSERT_TRUE(main_->server().sendRawToLatest(std::string("\x01\x10\x00\x00", 4)));
    ASSERT_TRUE(window_.awaitCommand(event::kConnectionLost));
    EXPECT_EQ(commandsAfterLogin(), (std::vector<int64_t>{event::kConnectionLost}));
}

// The eight raw bytes are two lengths, 0 and -1, with no content behind them. The reader has to go
// straight on to the next length, or all later frames would be read out of step.
TEST_F(ServerCommandsTest, ProcessListsAccumulateAndRefreshAndKillAreByteExact) {
    // Lengths of 0 and below are skipped; ignored codes and commands change nothing.
    ASSERT_TRUE(main_->server().sendRawToLatest(std::string("\0\0\0\0\xff\xff\xff\xff", 8)));
    sendFromServer("CMD=ClientLogin|!#!|", "665");
    sendFromServer("CMD=SomethingNew|!#!|");
    // "CMD=" occurs here only inside a longer key, which must not count as a command.
    sendFromServer("NOCMD=1|!#!|");
    sendFromServer("CMD=ProcessList|!#!|count=2|!#!|p0=explorer.exe|!#!|p1=notepad.exe|!#!|");
    ASSERT_TRUE(window_.awaitCommand(event::kShowProcessList));
    // No separator after the last item: its value runs to the end.
    sendFromServer("CMD=ProcessList|!#!|count=1|!#!|p0=calc.exe");
    // The first list's command is already on record, so the second list is awaited by its size, 2
    // + 1 = 3. The result is dropped because the comparison below fails with both lists printed.
    eventually([&] { return connection_->processNames().size() == 3; });
    EXPECT_EQ(connection_->processNames(), (std::vector<std::string>{"explorer.exe", "notepad.exe", "calc.exe"}));

    sendFromServer("CMD=KillProcess|!#!|");
    ASSERT_TRUE(window_.awaitCommand(event::kRefreshProcessList));
    EXPECT_EQ(commandsAfterLogin(),
              (std::vector<int64_t>{event::kShowProcessList, event::kShowProcessList, event::kRefreshProcessList}));

    // The names are gone as soon as the call returns, before the server has answered. Otherwise
    // the next list would be added to the old one.
    connection_->refreshProcessList();
    EXPECT_TRUE(connection_->processNames().empty());
    connection_->killRemoteProcess("notepad.exe");
    // Three log-in frames plus the list request and the kill make five.
    awaitMainFrames(5);
    const auto frames = mainFramesRaw();
    EXPECT_EQ(frames[3], frameByHand(commandText("CMD=ProcessList|!#!|")));
    EXPECT_EQ(frames[4], frameByHand(commandText("CMD=KillProcess|!#!|Name=notepad.exe|!#!|")));
}

TEST_F(ServerCommandsTest, ProcessNamesTravelInTheLegacyCodePage) {
    // "메모장.exe" as the server relays it from a Korean PC: CP949.
    sendFromServer("CMD=ProcessList|!#!|count=1|!#!|p0=\xB8\xDE\xB8\xF0\xC0\xE5.exe|!#!|");
    ASSERT_TRUE(window_.awaitCommand(event::kShowProcessList));
    EXPECT_EQ(connection_->processNames(), std::vector<std::string>{"메모장.exe"});

    // The name goes in as the text the list showed and has to leave in CP949 again, byte for byte
    // as it came.
    connection_->killRemoteProcess("메모장.exe");
    awaitMainFrames(4);
    EXPECT_EQ(mainFramesRaw()[3],
              frameByHand(commandText("CMD=KillProcess|!#!|Name=\xB8\xDE\xB8\xF0\xC0\xE5.exe|!#!|")));
}

TEST_F(ServerCommandsTest, EmptyProcessListStillShowsTheWindow) {
    sendFromServer("CMD=ProcessList|!#!|count=0|!#!|");
    ASSERT_TRUE(window_.awaitCommand(event::kShowProcessList));
    EXPECT_TRUE(connection_->processNames().empty());
}

}  // namespace
}  // namespace rurovaz::test
