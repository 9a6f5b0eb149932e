#include <gtest/gtest.h>

#include "launcher/engine/LauncherEvents.h"
#include "launcher/engine/LauncherPipeServer.h"
#include "tests/launcher/LauncherFixture.h"
#include "tests/platform/ipc/PeerProcess.h"

namespace rurovaz::test {
namespace {

namespace event = launcher::event;
using launcher::LauncherPipeServer;

const char* const kFakeViewer = "launcher_fake_viewer";

class PipeClientProcess {
public:
    explicit PipeClientProcess(const std::string& pipeId)
        : process_({"pipe", LauncherPipeServer::pipeName(pipeId)}, std::nullopt, kFakeViewer) {
        EXPECT_EQ(process_.readLine(), "open");
    }

    // Sends one message and, when asked, returns what one read gives back.
    std::string exchange(const std::string& text, bool readReply = true) {
        process_.writeLine("send " + text);
        EXPECT_EQ(process_.readLine(), "sent");
        return readReply ? read() : std::string();
    }

    std::string read() {
        process_.writeLine("read");
        return process_.readLine();
    }

private:
    PeerProcess process_;
};

class LauncherPipeServerTest : public LauncherTest {
protected:
    std::unique_ptr<launcher::CMainServerConnection> loggedIn(const std::string& id) {
        startServers();
        auto connection = makeConnection();
        EXPECT_TRUE(connection->start(id, "1234"));
        EXPECT_TRUE(window_.awaitCommand(event::kLoginFinished));
        return connection;
    }
};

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
    EXPECT_EQ(connection->isViewerAccepted(), accepted);
    if (!accepted) {
        // A refused client is dropped.
        EXPECT_EQ(viewer.read(), "closed");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Messages, CheckInTest,
    testing::Values(CheckInCase{"abc", "checkClient:abc@@@@@@@@", "reply acceptok"},
                    CheckInCase{"abc", "checkClient:abc", "reply acceptok"},
                    // Found anywhere in what one read gave.
                    CheckInCase{"abc", "hello checkClient:abc@@", "reply acceptok"},
                    CheckInCase{"abc", "checkClient:abcX@@@@@@@", "reply dont_accept"},
                    CheckInCase{"abc", "checkClient:ab@@@@@@@@@", "reply dont_accept"},
                    // Another log-in's viewer.
                    CheckInCase{"xyz", "checkClient:abc@@@@@@@@", "reply dont_accept"},
                    // The viewer names the padded ID, cut to 11: a longer log-in ID never matches.
                    CheckInCase{"abcdefghijkl", "checkClient:abcdefghijk", "reply dont_accept"}));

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
        first.exchange("MyMsg ", false);
        ASSERT_TRUE(window_.awaitCommand(0));
    }
    // The first viewer has gone: the pipe serves the next one.
    PipeClientProcess second(connection->pipeId());
    EXPECT_EQ(second.exchange("checkClient:abc@@@@@@@@"), "reply acceptok");
}

}  // namespace
}  // namespace rurovaz::test
