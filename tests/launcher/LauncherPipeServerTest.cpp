/*
 * Plays viewers on the launcher's pipe from processes of their own and checks whom the launcher
 * accepts. The tests steer launcher_fake_viewer through its stdin and wait for the line it prints
 * after a send or read, which keeps both sides in step. loggedIn() first brings a connection to a
 * finished log-in, because a check-in before that is refused. An accepted viewer may go on to send
 * event codes, while a refused one is cut off.
 */
#include <gtest/gtest.h>

#include "common/contracts/LauncherEventCodes.h"
#include "common/contracts/LauncherPipe.h"
#include "tests/launcher/LauncherFixture.h"
#include "tests/support/CaseName.h"
#include "tests/support/ChildProcess.h"

namespace rurovaz::test {
namespace {

namespace event = launcher_event;

const char* const kFakeViewer = "launcher_fake_viewer";

class PipeClientProcess {
public:
    // Waiting for "open" means that the pipe is connected once the constructor returns. If opening
    // fails, the process prints an error line instead and the check reports it.
    explicit PipeClientProcess(const std::string& pipeId)
        : process_(kFakeViewer, ChildOptions::piped({"pipe", launcher_pipe::pipeName(pipeId)})) {
        EXPECT_EQ(process_.readLine(), "open");
    }

    // Sends one message and, when asked, returns what one read gives back.
    std::string exchange(const std::string& text, bool readReply = true) {
        // The fake viewer adds a terminating zero, so "checkClient:abc" goes out as 16 bytes.
        process_.writeLine("send " + text);
        // This line has to be taken even when no reply is wanted, or the next readLine() would
        // return it as the answer.
        EXPECT_EQ(process_.readLine(), "sent");
        return readReply ? read() : std::string();
    }

    std::string read() {
        process_.writeLine("read");
        return process_.readLine();
    }

private:
    ChildProcess process_;
};

class LauncherPipeServerTest : public LauncherTest {
protected:
    // Uses EXPECT because GoogleTest's ASSERT macros work only in functions returning void. After
    // a failure the connection is still returned and the test goes on.
    std::unique_ptr<launcher::CMainServerConnection> loggedIn(const std::string& id) {
        startServers();
        auto connection = makeConnection();
        EXPECT_TRUE(connection->start(id, "1234"));
        EXPECT_TRUE(window_.awaitCommand(event::kLoginFinished));
        return connection;
    }
};

// The reply is the fake viewer's whole output line, with its "reply " prefix.
struct CheckInCase {
    const char* loginId;
    const char* message;
    const char* reply;
};

void PrintTo(const CheckInCase& c, std::ostream* out) { *out << c.loginId << " / " << c.message; }

class CheckInTest : public LauncherPipeServerTest, public testing::WithParamInterface<CheckInCase> {};

TEST_P(CheckInTest, ViewerNamingTheLoginIdIsAcceptedAndAnyOtherRefused) {
    const CheckInCase& c = GetParam();
    auto connection = loggedIn(c.loginId);
    PipeClientProcess viewer(connection->pipeId());
    EXPECT_EQ(viewer.exchange(c.message), c.reply);
    const bool accepted = std::string(c.reply) == "reply acceptok";
    if (accepted) {
        // The flag is set once the acceptance is written, so it may trail the reply.
        EXPECT_TRUE(eventually([&] { return connection->isViewerAccepted(); }));
    } else {
        EXPECT_FALSE(connection->isViewerAccepted());
        // A refused client is dropped.
        EXPECT_EQ(viewer.read(), "closed");
    }
}

// A viewer's ID field is 11 characters wide: "abc" and eight '@'. The "abcX" and "ab" cases show
// that the whole name has to match, not just its beginning.
INSTANTIATE_TEST_SUITE_P(Messages, CheckInTest,
                         testing::Values(CheckInCase{"abc", "checkClient:abc@@@@@@@@", "reply acceptok"},
                                         CheckInCase{"abc", "checkClient:abc", "reply acceptok"},
                                         // Found anywhere in what one read gave.
                                         CheckInCase{"abc", "hello checkClient:abc@@", "reply acceptok"},
                                         CheckInCase{"abc", "checkClient:abcX@@@@@@@", "reply dont_accept"},
                                         CheckInCase{"abc", "checkClient:ab@@@@@@@@@", "reply dont_accept"},
                                         // Another log-in's viewer.
                                         CheckInCase{"xyz", "checkClient:abc@@@@@@@@", "reply dont_accept"},
                                         // The viewer names the padded ID, cut to 11: a longer log-in ID never matches.
                                         CheckInCase{"abcdefghijkl", "checkClient:abcdefghijk", "reply dont_accept"}),
                         [](const testing::TestParamInfo<CheckInCase>& info) {
                             // The messages hold ':' and '@', which GoogleTest does not allow in a
                             // case name, and the index tells apart cases with similar text.
                             return indexedCaseName(info.index,
                                                    std::string(info.param.loginId) + " " + info.param.message);
                         });

// The connection is never started, yet its pipe already answers. The logged ID comes without its
// '@' padding.
TEST_F(LauncherPipeServerTest, CheckInBeforeTheLoginIsAcceptedIsRefused) {
    auto connection = makeConnection();
    PipeClientProcess viewer(connection->pipeId());
    EXPECT_EQ(viewer.exchange("checkClient:abc@@@@@@@@"), "reply dont_accept");
    EXPECT_TRUE(log_.contains("잘못된 ID(abc) 이거나 연결되지(0) 않앗다."));
}

TEST_F(LauncherPipeServerTest, MyMsgPostsItsCodeAndTheNextViewerCanCheckIn) {
    auto connection = loggedIn("abc");
    {
        PipeClientProcess first(connection->pipeId());
        EXPECT_EQ(first.exchange("checkClient:abc@@@@@@@@"), "reply acceptok");
        first.exchange("MyMsg 1031", false);
        ASSERT_TRUE(window_.awaitCommand(event::kSessionEnded));
        // A message without a number is not dropped but posted as code 0.
        first.exchange("MyMsg ", false);
        ASSERT_TRUE(window_.awaitCommand(0));
    }
    // The first viewer has gone: the pipe serves the next one.
    PipeClientProcess second(connection->pipeId());
    // The same ID is accepted again, so one check-in does not use up the log-in.
    EXPECT_EQ(second.exchange("checkClient:abc@@@@@@@@"), "reply acceptok");
}

}  // namespace
}  // namespace rurovaz::test
