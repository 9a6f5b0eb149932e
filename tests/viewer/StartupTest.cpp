/*
 * Exercises a viewer's start-up from the hand-over file to its talks with the launcher and the
 * file module. Text taken from the file is split into arguments, planStartup turns these into a
 * mode, session ID, host and port, and a check-in with the launcher can stop it. The planning
 * tests put a recording fake in the launcher's place, while the link tests use pipes and a window
 * that the test itself serves. Failures are read from the code in the thrown StartupFailure, from
 * an empty optional or from captured log text, so a capture has to exist before the call it
 * watches.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <string>
#include <thread>

#include "common/cipher/HandOverFile.h"
#include "platform/ipc/NamedPipe.h"
#include "platform/ipc/WindowEndpoint.h"
#include "tests/support/CaseName.h"
#include "tests/support/Eventually.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"
#include "tests/viewer/PrivateRuntime.h"
#include "tests/viewer/SessionFixture.h"
#include "viewer/core/HandOver.h"
#include "viewer/core/LauncherLink.h"
#include "viewer/core/ViewerArguments.h"
#include "viewer/core/ViewerPipeServer.h"

namespace rurovaz::viewer::test {
namespace {

using ::rurovaz::test::eventually;

// Stands in for the launcher during planning. It keeps each request as "pipe/session", so
// "77/ab12" shows both which values were passed and that a check-in took place.
class FakeCheckIn : public LauncherCheckIn {
public:
    bool checkIn(const std::string& pipeId, const std::string& sessionId) override {
        calls.push_back(pipeId + "/" + sessionId);
        return accept;
    }
    // Read at the moment of the call, so a test that wants a refusal sets it before planStartup
    // runs.
    bool accept = true;
    std::vector<std::string> calls;
};

// One argument text with its expected outcome. In rows with a non-zero failureCode the mode,
// sessionId, host and port are fillers that are not compared; checkIn is compared in every row.
struct PlanCase {
    const char* name;
    const char* text;
    int failureCode;  // 0: start-up goes on
    ConnectionMode mode;
    const char* sessionId;
    const char* host;
    uint16_t port;
    const char* checkIn;  // "" when no check-in is made
};

// The checkIn column pins the order of the checks. Codes 1 and 2 come with no call, so a missing
// pipe or ID stops start-up before the launcher is asked; codes 3 and 4 come with "1/a", so the
// address and port are judged only after the check-in.
const PlanCase kPlans[] = {
    {"direct, first item without separator", "qoraid=ab12<br>pipe=77<br>ip=127.0.0.1<br>port=52141", 0,
     ConnectionMode::Direct, "ab12", "127.0.0.1", 52141, "77/ab12"},
    {"relay", "pipe=1<br>relay=r99<br>ip=relay.example<br>port=52141", 0, ConnectionMode::Relay, "r99", "relay.example",
     52141, "1/r99"},
    {"qoraid wins over relay", "relay=r1<br>qoraid=q1<br>pipe=1<br>ip=10.0.0.1<br>port=9", 0, ConnectionMode::Direct,
     "q1", "10.0.0.1", 9, "1/q1"},
    {"ip only inside relayip means listening", "qoraid=a<br>pipe=1<br>relayip=10.1.1.1<br>listen=5500", 0,
     ConnectionMode::Listening, "a", "", 5500, "1/a"},
    {"sub-monitor needs no pipe", "relay=s1<br>submonitor=1<br>ip=10.0.0.2<br>port=52141", 0, ConnectionMode::Relay,
     "s1", "10.0.0.2", 52141, ""},
    {"no ID", "pipe=1<br>ip=10.0.0.1<br>port=1", 2, ConnectionMode::Direct, "", "", 0, ""},
    {"no pipe", "qoraid=a<br>ip=10.0.0.1<br>port=1", 1, ConnectionMode::Direct, "", "", 0, ""},
    {"ip without port even with listen", "qoraid=a<br>pipe=1<br>ip=10.0.0.1<br>listen=5000", 4, ConnectionMode::Direct,
     "", "", 0, "1/a"},
    {"neither ip nor listen", "qoraid=a<br>pipe=1", 3, ConnectionMode::Direct, "", "", 0, "1/a"},
    {"port that is not a number", "qoraid=a<br>pipe=1<br>ip=10.0.0.1<br>port=http", 4, ConnectionMode::Direct, "", "",
     0, "1/a"},
    {"last value ends at a line break", "pipe=1<br>listen=7<br>qoraid=a\r\n", 0, ConnectionMode::Listening, "a", "", 7,
     "1/a"},
};

class PlanTest : public ::testing::TestWithParam<PlanCase> {};

// Runs one row through planStartup with a launcher that accepts. The calls are checked on the
// failing path too, because a refusal must come at the right stage and not just with the right
// code.
TEST_P(PlanTest, FollowsTheStartUpChecksInOrder) {
    const PlanCase& c = GetParam();
    FakeCheckIn launcher;
    rurovaz::test::LogCapture log;
    if (c.failureCode != 0) {
        try {
            planStartup(c.text, launcher);
            FAIL() << "start-up went on";
        } catch (const StartupFailure& e) {
            EXPECT_EQ(static_cast<int>(e.code()), c.failureCode);
            EXPECT_EQ(e.message(), "원격뷰어 실행 실패 - 실패코드(" + std::to_string(c.failureCode) + ")");
        }
    } else {
        const StartupPlan plan = planStartup(c.text, launcher);
        EXPECT_EQ(plan.mode, c.mode);
        EXPECT_EQ(plan.sessionId, c.sessionId);
        EXPECT_EQ(plan.host, c.host);
        EXPECT_EQ(plan.port, c.port);
    }
    if (std::string(c.checkIn).empty()) {
        EXPECT_TRUE(launcher.calls.empty());
    } else {
        // Comparing the whole list also proves that the launcher was asked exactly once.
        EXPECT_EQ(launcher.calls, std::vector<std::string>{c.checkIn});
    }
}

INSTANTIATE_TEST_SUITE_P(Arguments, PlanTest, ::testing::ValuesIn(kPlans), rurovaz::test::NameOfCase());

// The 70-letter ID is cut to 63 characters and the 32-character outer address to 31, losing its
// final "d". Seeds wrap or fall back instead of failing: -1 becomes 0xFFFFFFFF and "junk" becomes
// 0.
TEST(ViewerArgumentsTest, ReadsSeedsAndCutsValuesToTheirLimits) {
    const std::string longId(70, 'x');
    const ViewerArguments a =
        ViewerArguments::parse("qoraid=" + longId +
                               "<br>id1=1<br>id2=4294967295<br>id3=-1<br>id4=junk<br>id5=305419896"
                               "<br>outerip=198.51.100.200.extra.text.beyond<br>user=kim"
                               "<br>shareviewer=1<br>disable_file=1");
    EXPECT_EQ(a.qoraid, std::string(63, 'x'));
    EXPECT_EQ(a.seeds, (CipherSeeds{1, 0xFFFFFFFF, 0xFFFFFFFF, 0, 0x12345678}));
    EXPECT_EQ(a.outerIp, "198.51.100.200.extra.text.beyon");
    EXPECT_EQ(a.user, "kim");
    EXPECT_TRUE(a.shareViewer);
    EXPECT_TRUE(a.disableFile);
    // Flags that the text does not mention stay false.
    EXPECT_FALSE(a.disableCapture);
    EXPECT_FALSE(a.subMonitor);
}

// The path is built from dir, so dir has to be declared first. No file exists there until a test
// writes one.
class HandOverTest : public ::testing::Test {
protected:
    rurovaz::test::TempDir dir;
    ServiceSettings settings = testSettings();
    std::filesystem::path path = dir.path() / "QORAOpt.bin";
};

TEST_F(HandOverTest, ReadsTheTextAndDeletesTheFile) {
    // The reader receives only the path and the cipher settings, so it has to recover the seeds 5
    // to 9 from the file itself.
    HandOverFile(path, settings.cipher).write(CipherSeeds{5, 6, 7, 8, 9}, "qoraid=ab12<br>pipe=3");
    EXPECT_EQ(takeHandOverText(path, settings.cipher), "qoraid=ab12<br>pipe=3");
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(HandOverTest, AMissingFileIsLogged) {
    rurovaz::test::LogCapture log;
    EXPECT_EQ(takeHandOverText(path, settings.cipher), std::nullopt);
    EXPECT_TRUE(log.contains("BIn 파일이 없다."));
}

TEST_F(HandOverTest, ARecordLengthBelowTwelveLeavesTheFileInPlace) {
    // A seed header (its contents do not matter here) and a length word that decodes below 12.
    std::vector<uint8_t> bytes = HandOverFile(path, settings.cipher).encode(CipherSeeds{}, "x");
    // Keeps the first 29 bytes, the seed header, and drops the encoded record so that a hand-made
    // length word can follow.
    bytes.resize(29);
    // For length 3 the word is 0x7FFFFFFC, stored low byte first as FC FF FF 7F.
    const uint32_t word = (~uint32_t{3} ^ 0u) & 0x7FFFFFFF;  // S1 = 0 after the header's re-key
    for (int i = 0; i < 4; ++i) {
        bytes.push_back(static_cast<uint8_t>(word >> (8 * i)));
    }
    // The stream is a temporary, closed at the end of this statement, so the bytes are in the file
    // before the reader opens it.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    rurovaz::test::LogCapture log;
    EXPECT_EQ(takeHandOverText(path, settings.cipher), std::nullopt);
    EXPECT_TRUE(log.contains("잘못된 세팅 파일이다."));
    EXPECT_TRUE(std::filesystem::exists(path));
}

TEST_F(HandOverTest, ARecordLongerThanTheArgumentBufferGivesAnEmptyTextAndTheFileGoes) {
    std::vector<uint8_t> bytes = HandOverFile(path, settings.cipher).encode(CipherSeeds{}, "x");
    bytes.resize(29);
    const uint32_t word = (~uint32_t{5000} ^ 0u) & 0x7FFFFFFF;  // S1 = 0 after the header's re-key
    for (int i = 0; i < 4; ++i) {
        bytes.push_back(static_cast<uint8_t>(word >> (8 * i)));
    }
    // The length counts its own four bytes: 4 + 4996 = 5000, so the file is complete at 29 + 5000
    // = 5029 bytes and only the size of the record is at issue.
    bytes.resize(bytes.size() + 4996, 0);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // An empty text is a value, unlike the nullopt for a missing file or a length that is too
    // short, so the caller goes on with no arguments.
    EXPECT_EQ(takeHandOverText(path, settings.cipher), std::optional<std::string>(""));
    EXPECT_FALSE(std::filesystem::exists(path));
}

// Every failure code from a real hand-over file, through the real reader and the checks.
TEST_F(HandOverTest, EveryFailureCodeFromARealFile) {
    const struct {
        const char* text;
        // The fake launcher's answer. The last row is complete in every other respect, so its code
        // 6 comes from the refusal alone.
        bool accept;
        int code;
    } cases[] = {
        {"qoraid=a<br>ip=127.0.0.1<br>port=1", true, 1},
        {"pipe=1<br>listen=5000", true, 2},
        {"qoraid=a<br>pipe=1", true, 3},
        {"qoraid=a<br>pipe=1<br>ip=127.0.0.1", true, 4},
        {"qoraid=a<br>pipe=1<br>ip=127.0.0.1<br>port=1", false, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Written anew in each round, since taking the text deletes the file.
        HandOverFile(path, settings.cipher).write(CipherSeeds{1, 2, 3, 4, 5}, c.text);
        const std::optional<std::string> text = takeHandOverText(path, settings.cipher);
        ASSERT_TRUE(text.has_value());
        FakeCheckIn launcher;
        launcher.accept = c.accept;
        try {
            planStartup(*text, launcher);
            // Does not return from the test as FAIL would, so the remaining rows still run.
            ADD_FAILURE() << "start-up went on";
        } catch (const StartupFailure& e) {
            EXPECT_EQ(static_cast<int>(e.code()), c.code);
        }
    }
}

// The launcher's side played by the test: a pipe server and a window of class "Lanmara".
class LauncherLinkTest : public ::testing::Test {
protected:
    // Serves one check-in: records the request and answers `reply`.
    std::string serveCheckIn(platform::PipeServer& server, const std::string& reply, LauncherPipe& pipe, bool& result) {
        std::string request;
        // The launcher's side needs its own thread, because checkIn occupies the test's thread
        // until the exchange is over.
        std::thread launcher([&] {
            if (server.waitForClient()) {
                char buffer[512];
                const size_t n = server.read(buffer, sizeof buffer);
                request.assign(buffer, n);
                server.write(reply.data(), reply.size());
            }
        });
        result = pipe.checkIn("4711", "ab12");
        // The thread fills request by reference, so it must have ended before the string is
        // returned. If no client came, request stays empty.
        launcher.join();
        return request;
    }

    // The server thread creates its pipe a moment after it starts: a bounded poll for it.
    static bool pollUntilConnected(std::unique_ptr<platform::PipeClient>& client, const std::string& name) {
        // Opening the client throws while the pipe does not exist yet; that counts as "not yet"
        // and is tried again. The client is assigned only when opening succeeds.
        return eventually([&] {
            try {
                client = std::make_unique<platform::PipeClient>(name);
                return true;
            } catch (const Exception&) {
                return false;
            }
        });
    }

    PrivateRuntime runtime;
};

TEST_F(LauncherLinkTest, CheckInSendsTheIdWithItsZeroAndReadsTheAnswer) {
    const struct {
        const char* reply;
        bool accepted;
    } cases[] = {{"acceptok", true}, {"xxdont_acceptyy", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        // Created before the check-in so that the pipe is there to connect to. Its name ends in
        // the pipe ID 4711 that serveCheckIn passes.
        platform::PipeServer server("\\\\.\\pipe\\master4711");
        LauncherPipe pipe;
        bool result = false;
        const std::string request = serveCheckIn(server, c.reply, pipe, result);
        // The explicit length keeps the closing zero: 12 characters of "checkClient:", 4 of the ID
        // and 1 zero make 17.
        EXPECT_EQ(request, std::string("checkClient:ab12\0", 17));
        EXPECT_EQ(result, c.accepted);
        // The pipe stays open only after an acceptance; a refusal closes it.
        EXPECT_EQ(pipe.isOpen(), c.accepted);
    }
}

TEST_F(LauncherLinkTest, CheckInWithoutALauncherPipeFails) {
    rurovaz::test::LogCapture log;
    LauncherPipe pipe;
    EXPECT_FALSE(pipe.checkIn("4711", "ab12"));
    EXPECT_TRUE(log.contains("SetPipeName4Launcher() Connect to pipe server failed, error code = "));
    EXPECT_TRUE(log.contains("SendMsgByPipe() Connect to pipe server failed, error code = "));
}

TEST_F(LauncherLinkTest, EventCodesReachTheLauncherWindow) {
    {
        rurovaz::test::LogCapture log;
        LauncherWindow().notify(1030);
        EXPECT_TRUE(log.contains("뷰어 런처를 찾을수 없다."));
    }
    CommandRecorder recorder;
    // Registered only after the first notify, which therefore finds no window and logs that. The
    // recorder is declared earlier because it has to outlive the endpoint that refers to it.
    platform::WindowEndpoint launcher("Lanmara", "launcher", recorder);
    LauncherWindow().notify(1030);
    LauncherWindow().notify(1031);
    EXPECT_EQ(recorder.commands(), (std::vector<uint32_t>{1030, 1031}));
}

TEST_F(LauncherLinkTest, TheViewerPipeGivesTheFileModuleItsArguments) {
    // Declared before the server, whose callback refers to it. A promise can be set only once, so
    // the success message is sent a single time in this test.
    std::promise<void> ready;
    ViewerPipeServer server("-12345", [&ready] { ready.set_value(); });
    // Set before resume, so that the first question already finds the arguments.
    server.setFileModuleArguments("/server 52142");
    server.resume();
    std::unique_ptr<platform::PipeClient> client;
    ASSERT_TRUE(pollUntilConnected(client, "\\\\.\\pipe\\-12345"));

    // 17 letters and the closing zero; the length makes the constructor copy that zero as well.
    const std::string check("checkFileTransfer", 18);
    for (int round = 0; round < 2; ++round) {  // asked twice on one connection, answered twice alike
        client->write(check.data(), check.size());
        char reply[64] = {};
        // The read fills the buffer before the string is built from it, as arguments are evaluated
        // before the constructor runs. The expected reply is 13 characters and a zero.
        EXPECT_EQ(std::string(reply, client->read(reply, sizeof reply)), std::string("/server 52142\0", 14));
    }
    // An unknown message must not end the connection: the success message after it still has to
    // get through.
    const std::string other = "hello";
    client->write(other.data(), other.size());
    const std::string success("successFileTransfer", 20);
    client->write(success.data(), success.size());
    EXPECT_EQ(ready.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);

    // A client that goes is logged, and the next one is served.
    rurovaz::test::LogCapture log;
    client.reset();
    ASSERT_TRUE(pollUntilConnected(client, "\\\\.\\pipe\\-12345"));
    client->write(check.data(), check.size());
    char reply[64] = {};
    EXPECT_EQ(std::string(reply, client->read(reply, sizeof reply)), std::string("/server 52142\0", 14));
    // Checked after the second client has its answer, by which time the server has dealt with the
    // loss of the first.
    EXPECT_TRUE(log.contains("Unknown pipe error"));
}

}  // namespace
}  // namespace rurovaz::viewer::test
