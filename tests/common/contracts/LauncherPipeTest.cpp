/*
 * Checks the messages between launcher and viewer, first through the functions that parse and
 * build them, then over a real pipe. In the pairing tests a launcher server and a viewer pipe meet
 * under the number 4711. The server judges each check-in by the session it shares with the test,
 * and the viewer keeps its pipe open after an acceptance and not after a refusal. XDG_RUNTIME_DIR
 * has to point to the temporary folder before the server is created.
 */
#include "common/contracts/LauncherPipe.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "launcher/engine/LauncherPipeServer.h"
#include "tests/support/CaseName.h"
#include "tests/support/Eventually.h"
#include "tests/support/RecordingWindowSink.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TempDir.h"
#include "viewer/core/LauncherLink.h"

namespace rurovaz::test {
namespace {

using Kind = launcher_pipe::Request::Kind;

// One message and what parsing it must give. The field that does not belong to the kind stays
// neutral: the ID is empty for a posted command, and the command is 0 for a check-in.
struct RequestCase {
    const char* text;
    Kind kind;
    std::string id;
    int command;
};

// GoogleTest finds this by argument-dependent lookup and prints the message text when a case
// fails, instead of the bytes of the struct.
void PrintTo(const RequestCase& c, std::ostream* out) { *out << c.text; }

class LauncherPipeRequestTest : public testing::TestWithParam<RequestCase> {};

TEST_P(LauncherPipeRequestTest, ReadsWhatOneMessageAsksFor) {
    const launcher_pipe::Request request = launcher_pipe::parseRequest(GetParam().text);
    EXPECT_EQ(request.kind, GetParam().kind);
    EXPECT_EQ(request.id, GetParam().id);
    EXPECT_EQ(request.command, GetParam().command);
}

// The '@' padding is cut from a check-in's ID, so "abc@@@@@@@@" becomes "abc". The 40 digits
// shrink to 31, as one of the 32 bytes goes to the closing zero. "MyMsg none" is still a command,
// with number 0, but "MyMsg1031" without the space is no request.
INSTANTIATE_TEST_SUITE_P(Texts, LauncherPipeRequestTest,
                         testing::Values(RequestCase{"checkClient:abc@@@@@@@@", Kind::CheckIn, "abc", 0},
                                         // The ID starts after the first ':' of the whole text.
                                         RequestCase{"x:y checkClient:abc", Kind::CheckIn, "y checkClient:abc", 0},
                                         RequestCase{"checkClient:", Kind::CheckIn, "", 0},
                                         // IDs are held in 32 bytes.
                                         RequestCase{"checkClient:0123456789012345678901234567890123456789",
                                                     Kind::CheckIn, "0123456789012345678901234567890", 0},
                                         RequestCase{"MyMsg 1031", Kind::PostCommand, "", 1031},
                                         RequestCase{"please MyMsg -5 now", Kind::PostCommand, "", -5},
                                         RequestCase{"MyMsg none", Kind::PostCommand, "", 0},
                                         RequestCase{"MyMsg1031", Kind::None, "", 0},
                                         RequestCase{"", Kind::None, "", 0}),
                         [](const testing::TestParamInfo<RequestCase>& info) {
                             return indexedCaseName(info.index, info.param.text);
                         });

TEST(LauncherPipeMessageTest, TheCheckInIsTheIdWithItsZeroInA128ByteBuffer) {
    // 12 characters of prefix, 11 of ID and the zero make 24 bytes. The length is passed
    // explicitly because a string built from the literal alone would stop before its zero.
    EXPECT_EQ(launcher_pipe::checkInMessage("ab12@@@@@@@"), std::string("checkClient:ab12@@@@@@@\0", 24));
    // 12 characters of prefix leave 115 for the ID.
    EXPECT_EQ(launcher_pipe::checkInMessage(std::string(200, 'i')),
              "checkClient:" + std::string(115, 'i') + std::string(1, '\0'));
    EXPECT_EQ(launcher_pipe::pipeName("4711"), "master4711");
}

TEST(LauncherPipeMessageTest, OnlyDontAcceptAnywhereInTheReplyRefuses) {
    // "dont_accep" is one letter short and does not refuse. Neither does an empty or unknown
    // reply, so a refusal has to be stated in full.
    const struct {
        const char* reply;
        bool refused;
    } cases[] = {{"acceptok", false},   {"dont_accept", true}, {"xx dont_accept yy", true},
                 {"dont_accep", false}, {"", false},           {"anything else", false}};
    for (const auto& c : cases) {
        EXPECT_EQ(launcher_pipe::isRefusal(c.reply), c.refused) << c.reply;
    }
}

// The viewer's real check-in against the launcher's real pipe server.
class LauncherPipePairingTest : public ::testing::Test {
protected:
    // The session is filled in before the server is resumed, so the first check-in already meets a
    // logged-in session with the ID "abc".
    void SetUp() override {
        session_.setLoginId("abc");
        session_.loggedIn = true;
        server_ = std::make_unique<launcher::LauncherPipeServer>("4711", session_, window_);
        server_->resume();
    }

    // The order of these members matters. The variable's initialiser needs the folder's path, and
    // the server, declared last, is destroyed first, while the session and window it was given
    // still exist.
    TempDir runtime_;
    ScopedEnvironment runtimeVariable_{"XDG_RUNTIME_DIR", runtime_.path().c_str()};
    launcher::SessionState session_;
    RecordingWindowSink window_;
    std::unique_ptr<launcher::LauncherPipeServer> server_;
};

TEST_F(LauncherPipePairingTest, TheLauncherAcceptsOnlyAViewerNamingTheLoginId) {
    const struct {
        const char* sessionId;
        bool accepted;
    } cases[] = {{"xyz@@@@@@@@", false}, {"abc@@@@@@@@", true}};
    // Both rounds share one session. The refused ID goes first, so its check that viewerAccepted
    // is false cannot meet a true left by the accepted round.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sessionId);
        viewer::LauncherPipe viewer;
        EXPECT_EQ(viewer.checkIn("4711", c.sessionId), c.accepted);
        EXPECT_EQ(viewer.isOpen(), c.accepted);
        if (c.accepted) {
            // The launcher marks the viewer accepted once its reply is written.
            EXPECT_TRUE(eventually([&] { return session_.viewerAccepted.load(); }));
        } else {
            EXPECT_FALSE(session_.viewerAccepted.load());
        }
    }
}

TEST_F(LauncherPipePairingTest, AfterAViewerClosesItsPipeTheNextOneChecksIn) {
    viewer::LauncherPipe first;
    ASSERT_TRUE(first.checkIn("4711", "abc@@@@@@@@"));
    first.close();
    viewer::LauncherPipe second;
    // The server makes its next instance once it has seen the first one go.
    EXPECT_TRUE(eventually([&] { return second.checkIn("4711", "abc@@@@@@@@"); }));
}

TEST_F(LauncherPipePairingTest, BeforeTheLoginTheViewerIsRefused) {
    // Cleared after the server has started, so the refusal depends on the session's state at
    // check-in. The ID itself matches, which leaves the missing login as the reason.
    session_.loggedIn = false;
    viewer::LauncherPipe viewer;
    EXPECT_FALSE(viewer.checkIn("4711", "abc@@@@@@@@"));
    EXPECT_FALSE(viewer.isOpen());
}

}  // namespace
}  // namespace rurovaz::test
