// The real Veskor program, started as the launcher starts it: a hand-over file,
// the launcher's pipe and window played by the test, and an agent (in this
// process) reached directly, through the relay stand-in, or dialling in.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <sstream>

#include "common/cipher/HandOverFile.h"
#include "platform/ipc/NamedPipe.h"
#include "platform/ipc/WindowTarget.h"
#include "platform/system/ProgramFolder.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Eventually.h"
#include "tests/support/Loopback.h"
#include "tests/support/TempDir.h"
#include "tests/viewer/PrivateRuntime.h"
#include "tests/viewer/SessionFixture.h"
#include "tools/service-sim/WebSim.h"

namespace rurovaz::viewer::test {
namespace {

using ::rurovaz::test::ChildOptions;
using ::rurovaz::test::ChildProcess;
using ::rurovaz::test::eventually;
using ::rurovaz::test::freeLoopbackPort;

using ::rurovaz::test::fileContents;

// The launcher's pipe: answers the check-in, then notes when the viewer closes its end.
class LauncherPipeServer {
public:
    // The ID is appended to the pipe's name, so "77" serves \\.\pipe\master77. A test has to pass
    // the same number here as in the pipe= field of its hand-over text.
    LauncherPipeServer(const std::string& pipeId, std::string reply)
        : server_("\\\\.\\pipe\\master" + pipeId), reply_(std::move(reply)) {
        // The conversation runs on a thread of its own, so the test can go on to start the viewer
        // that will connect. One client is served: one request read, one reply written, then one
        // more read that waits for the end.
        done_ = std::async(std::launch::async, [this] {
            if (!server_.waitForClient()) {
                // Without a client the request stays empty and closedByViewer_ stays false, so
                // awaitClosed() reports false.
                return;
            }
            char buffer[512];
            const size_t n = server_.read(buffer, sizeof buffer);
            // Kept by byte count and not as a C string, because the request ends with a zero byte
            // that the tests compare too.
            request_.assign(buffer, n);
            server_.write(reply_.data(), reply_.size());
            // The viewer sends nothing after its check-in, so this second read returns when the
            // pipe ends. Zero bytes count as closed by the viewer; further data would leave the
            // flag false.
            closedByViewer_ = server_.read(buffer, sizeof buffer) == 0;
        });
    }
    // Stopping comes first because the destructor of done_ runs after this body and waits for the
    // task, which may still be inside a call on the server.
    ~LauncherPipeServer() { server_.stop(); }

    // Bounded wait until the viewer closed the pipe; true when it did.
    bool awaitClosed() {
        // The flag is looked at only once the task has finished; a wait that runs out after 20
        // seconds gives false and does not hang the test.
        return done_.wait_for(std::chrono::seconds(20)) == std::future_status::ready && closedByViewer_;
    }
    // The pipe thread writes the request without a lock. Call awaitClosed() first: a finished
    // future makes the text visible to the test's thread.
    const std::string& request() const { return request_; }

private:
    platform::PipeServer server_;
    std::string reply_;
    std::string request_;
    std::atomic<bool> closedByViewer_{false};
    // Declared last so that it is destroyed first: the future of std::async blocks until the task
    // ends, and the task uses the members above.
    std::future<void> done_;
};

// Gives every test its own data, configuration and runtime folders and its own log, and hands them
// to the viewer through its environment. The test and the viewer process then meet in files, the
// pipe and windows, not in shared memory.
class VeskorProgramTest : public ::testing::Test {
protected:
    // The folder is made even for a test that writes no hand-over, so there just the file itself
    // is absent.
    void SetUp() override { std::filesystem::create_directories(base.path() / "data" / "Brindlecom"); }

    std::filesystem::path handOver() const { return base.path() / "data" / "Brindlecom" / "QORAOpt.bin"; }
    std::filesystem::path logFile() const { return base.path() / "veskor.log"; }

    // The text is a row of key=value fields joined by <br>, for example
    // pipe=77<br>qoraid=ab12<br>listen=5500. It has to be written before startVeskor(), since the
    // viewer looks for it as it starts.
    void writeHandOver(const std::string& text) {
        HandOverFile(handOver(), settings.cipher).write(CipherSeeds{7, 8, 9, 10, 11}, text);
    }

    // `serviceIni`: the service's settings file when not the one beside the programs.
    std::unique_ptr<ChildProcess> startVeskor(const std::filesystem::path& serviceIni = {}) {
        const char* display = std::getenv("DISPLAY");
        // A real screen is used when both a screenshot folder and a display are given. Otherwise
        // Qt runs offscreen, so the tests also work on a machine without a display.
        const bool onScreen = screenshotFolder() && display != nullptr;
        std::map<std::string, std::string> environment{{"RUROVAZ_DATA_DIR", (base.path() / "data").string()},
                                                       {"XDG_RUNTIME_DIR", runtime.path().string()},
                                                       {"XDG_CONFIG_HOME", (base.path() / "config").string()},
                                                       {"RUROVAZ_LOG_FILE", logFile().string()},
                                                       {"QT_QPA_PLATFORM", onScreen ? "xcb" : "offscreen"}};
        if (!serviceIni.empty()) {
            environment["RUROVAZ_SERVICE_INI"] = serviceIni.string();
        }
        return std::make_unique<ChildProcess>("Veskor", ChildOptions{.environment = environment});
    }

    // Where end-to-end screenshots go (only when a display is given too).
    static std::optional<std::filesystem::path> screenshotFolder() {
        const char* folder = std::getenv("RUROVAZ_SCREENSHOT_DIR");
        // An unset variable becomes an empty optional here, because building a path from a null
        // pointer is not allowed.
        return folder != nullptr ? std::optional<std::filesystem::path>(folder) : std::nullopt;
    }

    rurovaz::test::TempDir base;
    PrivateRuntime runtime;
    ServiceSettings settings = testSettings();
};

// One way for the start to fail. The name becomes the test's suffix, and logLine is looked for
// anywhere in the viewer's log.
struct FailureCase {
    const char* name;
    const char* text;       // nullptr: no hand-over file at all
    const char* pipeReply;  // nullptr: no launcher pipe
    const char* logLine;
};

class StartupFailureTest : public VeskorProgramTest, public ::testing::WithParamInterface<FailureCase> {};

// The exit code is 0 for a failed start as well, so the log line is what tells one failure from
// another.
TEST_P(StartupFailureTest, EndsWithExitCodeZeroAndItsLogLine) {
    const FailureCase& c = GetParam();
    if (c.text != nullptr) {
        writeHandOver(c.text);
    }
    // Held outside the if so that the pipe, when there is one, lives until the viewer has ended.
    // Its "55" matches the pipe=55 of the rows.
    std::unique_ptr<LauncherPipeServer> pipe;
    if (c.pipeReply != nullptr) {
        pipe = std::make_unique<LauncherPipeServer>("55", c.pipeReply);
    }
    auto veskor = startVeskor();
    EXPECT_EQ(veskor->waitExit(), 0);
    EXPECT_NE(fileContents(logFile()).find(c.logLine), std::string::npos) << fileContents(logFile());
    EXPECT_FALSE(platform::findWindowByClass("QORA_Viewer").has_value());
    // A hand-over that was written must be gone after the start, even a failed one. In the row
    // without a file the check holds by itself.
    EXPECT_FALSE(std::filesystem::exists(handOver()) && c.text != nullptr);
}

// Code1 lacks the pipe, Code2 the qoraid, Code3 any address, and Code4 has an ip but a listen
// field where the port belongs. The two Code6 rows have complete fields and fail at the pipe: one
// gets another answer than "acceptok", the other finds no server. The names must be unique and
// made of letters, digits and underscores, as GoogleTest demands.
INSTANTIATE_TEST_SUITE_P(
    Codes, StartupFailureTest,
    ::testing::Values(
        FailureCase{"NoFile", nullptr, nullptr, "BIn 파일이 없다."},
        FailureCase{"Code1", "qoraid=a<br>ip=127.0.0.1<br>port=1", nullptr, "원격뷰어 실행 실패 - 실패코드(1)"},
        FailureCase{"Code2", "pipe=55<br>ip=127.0.0.1<br>port=1", "acceptok", "원격뷰어 실행 실패 - 실패코드(2)"},
        FailureCase{"Code3", "qoraid=a<br>pipe=55", "acceptok", "원격뷰어 실행 실패 - 실패코드(3)"},
        FailureCase{"Code4", "qoraid=a<br>pipe=55<br>ip=127.0.0.1<br>listen=9", "acceptok",
                    "원격뷰어 실행 실패 - 실패코드(4)"},
        FailureCase{"Code6Refused", "qoraid=a<br>pipe=55<br>ip=127.0.0.1<br>port=1", "dont_accept",
                    "원격뷰어 실행 실패 - 실패코드(6)"},
        FailureCase{"Code6NoLauncher", "qoraid=a<br>pipe=55<br>ip=127.0.0.1<br>port=1", nullptr,
                    "원격뷰어 실행 실패 - 실패코드(6)"}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

TEST_F(VeskorProgramTest, ARefusedConnectionEndsTheViewerWithoutAWindow) {
    const uint16_t port = freeLoopbackPort();  // nobody listens there
    writeHandOver("qoraid=a<br>pipe=56<br>ip=127.0.0.1<br>port=" + std::to_string(port));
    // The check-in has to succeed here, or the viewer would end with code 6 before it tried to
    // connect.
    LauncherPipeServer pipe("56", "acceptok");
    auto veskor = startVeskor();
    EXPECT_EQ(veskor->waitExit(), 0);
    // 111 is ECONNREFUSED on Linux: the attempt was turned away at once and did not time out.
    EXPECT_NE(fileContents(logFile()).find("connect error = 127.0.0.1:" + std::to_string(port) + " 연결실패 (111)"),
              std::string::npos)
        << fileContents(logFile());
}

// The settings of an older version, in the user's configuration folder, replace the settings file at the start.
TEST_F(VeskorProgramTest, AnOlderSettingsFileReplacesTheNewOneAtTheStart) {
    // The older file lies under the XDG_CONFIG_HOME that startVeskor() sets, the current one under
    // RUROVAZ_DATA_DIR, so the user's real settings are not touched.
    const std::filesystem::path older = base.path() / "config" / "Brindlecom" / "QORA" / "QORASetting.ini";
    const std::filesystem::path current = base.path() / "data" / "QORA" / "RemoteSetting.ini";
    std::filesystem::create_directories(older.parent_path());
    std::filesystem::create_directories(current.parent_path());
    // The two files differ on purpose: the older one has another UseHotKey and no AlwaysTop. The
    // result must have no AlwaysTop line either, which tells a replaced file from a merged one.
    // Both streams are temporaries, closed at the end of their statements and so complete before
    // the viewer starts.
    std::ofstream(older) << "[option]\nUseHotKey=0\n";
    std::ofstream(current) << "[option]\nUseHotKey=1\nAlwaysTop=0\n";
    // Nobody listens on this port, so the viewer ends by itself once its start, the part tested
    // here, is done.
    writeHandOver("qoraid=a<br>pipe=58<br>ip=127.0.0.1<br>port=" + std::to_string(freeLoopbackPort()));
    LauncherPipeServer pipe("58", "acceptok");
    auto veskor = startVeskor();
    EXPECT_EQ(veskor->waitExit(), 0);
    EXPECT_EQ(fileContents(current), "[option]\nUseHotKey=0\n");
    EXPECT_FALSE(std::filesystem::exists(older));
    EXPECT_NE(fileContents(logFile()).find("Src Path : " + older.string() + " , Dst Path : " + current.string()),
              std::string::npos)
        << fileContents(logFile());
}

// A listening viewer waits for its agent with a hidden window the launcher can
// find; closing that window ends the process.
TEST_F(VeskorProgramTest, ClosingTheListeningWindowEndsAWaitingViewer) {
    LauncherPipeServer pipe("57", "acceptok");
    writeHandOver("pipe=57<br>qoraid=ab12<br>listen=" + std::to_string(freeLoopbackPort()));
    auto veskor = startVeskor();
    std::optional<platform::WindowInfo> daemon;
    // The look-up is assigned inside the condition, so the round that succeeds also leaves the
    // window in daemon for the steps below.
    ASSERT_TRUE(
        eventually([&daemon] { return (daemon = platform::findWindowByClass("QORA_Viewer Daemon")).has_value(); }));
    EXPECT_EQ(daemon->title, "QORA_Viewer Daemon");
    // The daemon window has a class of its own; the viewer's frame must not exist before an agent
    // has connected.
    EXPECT_FALSE(platform::findWindowByClass("QORA_Viewer").has_value());
    platform::WindowTarget(*daemon).close(platform::Delivery::Post);
    EXPECT_EQ(veskor->waitExit(), 0);
    const std::string log = fileContents(logFile());
    EXPECT_NE(log.find("Open Listening Port"), std::string::npos);
    EXPECT_NE(log.find("Listening End"), std::string::npos);
    EXPECT_TRUE(pipe.awaitClosed());
}

// Who dials whom. Direct: the agent listens and the viewer connects. Relay: both connect to
// relay-sim. Listening: the viewer listens and the agent connects.
enum class Mode { Direct, Relay, Listening };

class VeskorSessionTest : public VeskorProgramTest, public ::testing::WithParamInterface<Mode> {
protected:
    // One of the stand-in programs, with its standard output in <name>.out.
    std::unique_ptr<ChildProcess> startTool(const std::string& name, const std::vector<std::string>& arguments) {
        return std::make_unique<ChildProcess>(
            name, ChildOptions{.arguments = arguments,
                               .environment = {{"XDG_RUNTIME_DIR", runtime.path().string()}},
                               .outputFile = base.path() / (name + ".out")});
    }

    // The port a stand-in printed as "... listening on PORT".
    std::string awaitListeningPort(const std::string& name) {
        std::string port;
        EXPECT_TRUE(eventually([&] {
            const std::string out = fileContents(base.path() / (name + ".out"));
            const size_t at = out.find("listening on ");
            // The line counts only once its newline is there, so a port that is half written is
            // not taken. With "listening on 40123\n" the 13 characters of "listening on " are
            // skipped and end - at - 13 = 5 digits remain.
            const size_t end = at == std::string::npos ? at : out.find('\n', at);
            if (end == std::string::npos) {
                return false;
            }
            port = out.substr(at + 13, end - at - 13);
            return true;
        }));
        // After a timeout this is empty. The failure is already noted by EXPECT_TRUE; an ASSERT
        // cannot be used in a function that returns a value.
        return port;
    }

    // The given arguments come after the defaults. A test may therefore repeat --size: the level
    // 24 test passes 200x100 and expects the request for that size, not for 320x240.
    std::unique_ptr<ChildProcess> startAgent(std::vector<std::string> connection) {
        std::vector<std::string> arguments{"--size",   "320x240",  "--name",
                                           "agent-pc", "--record", (base.path() / "agent.rec").string()};
        arguments.insert(arguments.end(), connection.begin(), connection.end());
        return startTool("agent-sim", arguments);
    }

    // The agent's record, one client message a line.
    std::vector<std::string> recordedLines() {
        std::istringstream lines(fileContents(base.path() / "agent.rec"));
        std::vector<std::string> records;
        for (std::string line; std::getline(lines, line);) {
            records.push_back(line);
        }
        return records;
    }

    // Empty while nothing has been recorded.
    std::string firstRecordedLine() {
        std::istringstream lines(fileContents(base.path() / "agent.rec"));
        std::string line;
        std::getline(lines, line);
        return line;
    }

    // Counts the lines that start with 0301: RFB message type 3, a framebuffer update request,
    // with the incremental flag 1. A full request starts with 0300 and is left out. The record is
    // read again from its start on each call, so the function can be polled while the agent
    // writes.
    int incrementalRequests() {
        std::istringstream lines(fileContents(base.path() / "agent.rec"));
        int count = 0;
        for (std::string line; std::getline(lines, line);) {
            count += line.rfind("0301", 0) == 0 ? 1 : 0;
        }
        return count;
    }

    void takeScreenshot(const std::string& name) {
        const auto folder = screenshotFolder();
        // The same two conditions as for onScreen in startVeskor(): an offscreen viewer shows
        // nothing that could be captured.
        if (!folder || std::getenv("DISPLAY") == nullptr) {
            return;
        }
        std::filesystem::create_directories(*folder);
        ChildProcess shot(platform::programFolder() / "screen-shot",
                          ChildOptions{.arguments = {(*folder / (name + ".png")).string()}});
        // Waiting for the tool keeps the caller from closing the viewer before the picture is
        // taken.
        EXPECT_EQ(shot.waitExit(), 0);
    }
};

// Veskor against agent-sim (and relay-sim) as real processes; the agent
// process ending closes its connection, which ends the viewer.
TEST_P(VeskorSessionTest, ShowsThePictureAndEndsWhenTheAgentGoes) {
    const Mode mode = GetParam();
    CommandRecorder recorder;
    // The launcher's window stands before the viewer starts, so that no code is missed. The
    // recorder is declared first and therefore outlives the window that reports to it.
    platform::WindowEndpoint launcherWindow("Lanmara", "launcher", recorder);
    LauncherPipeServer pipe("77", "acceptok");

    std::unique_ptr<ChildProcess> relay;
    std::unique_ptr<ChildProcess> agent;
    std::string modeText;
    std::string port;
    switch (mode) {
        case Mode::Direct:
            // Port 0 lets the system choose a free port; the agent prints it and
            // awaitListeningPort() reads it back.
            agent = startAgent({"--listen", "0"});
            modeText = "qoraid=ab12<br>ip=127.0.0.1<br>port=" + awaitListeningPort("agent-sim");
            break;
        case Mode::Relay:
            relay = startTool("relay-sim", {"--port", "0"});
            // Reading the port also proves that the relay is listening, which it must be before
            // the agent dials it.
            port = awaitListeningPort("relay-sim");
            agent = startAgent({"--relay", "127.0.0.1:" + port, "--id", "ab12"});
            // Through the relay the session ID stands in the relay= field and qoraid= is left out.
            // The check-in below still has to name ab12.
            modeText = "relay=ab12<br>ip=127.0.0.1<br>port=" + port;
            break;
        case Mode::Listening:
            // Here the viewer listens, so the test must choose the port beforehand and give it to
            // both sides.
            port = std::to_string(freeLoopbackPort());
            modeText = "qoraid=ab12<br>listen=" + port;
            break;
    }
    writeHandOver("pipe=77<br>outerip=198.51.100.1<br>" + modeText);
    auto veskor = startVeskor();
    if (mode == Mode::Listening) {
        // The daemon window tells that the viewer has got as far as waiting; an agent started
        // earlier could find the port closed.
        ASSERT_TRUE(eventually([] { return platform::findWindowByClass("QORA_Viewer Daemon").has_value(); }));
        agent = startAgent({"--connect", "127.0.0.1:" + port});
    }

    // Two incremental requests: the first picture was drawn and the window asked for more.
    ASSERT_TRUE(eventually([this] { return incrementalRequests() >= 2; })) << fileContents(logFile());
    // The agent spoke first; the viewer's first bytes are its version answer ("RFB 003.026\n").
    EXPECT_EQ(firstRecordedLine(), "524642203030332e3032360a");
    std::optional<platform::WindowInfo> frame;
    ASSERT_TRUE(eventually([&frame] { return (frame = platform::findWindowByClass("QORA_Viewer")).has_value(); }));
    // A listening session counts as "Direct" too: the title tells only whether the relay is used.
    const std::string kind = mode == Mode::Relay ? "Relay" : "Direct";
    const std::string title = platform::WindowTarget(*frame).title();
    // Only the start is compared, because the clock runs on. Neither address in the title comes
    // from the hand-over text, whose outerip is a different one.
    EXPECT_EQ(title.rfind("agent-pc (" + kind + ") - Remote IP : 192.168.0.10(203.0.113.10) - Remote Time : 00:", 0),
              0u)
        << title;
    takeScreenshot(mode == Mode::Relay ? "relay" : mode == Mode::Direct ? "direct" : "listening");

    agent->terminate();
    // The agent was terminated, so it matters that it ended, not with which code.
    EXPECT_TRUE(agent->waitExit().has_value());
    EXPECT_EQ(veskor->waitExit(), 0);
    if (relay) {
        relay->terminate();
        EXPECT_EQ(relay->waitExit(), 0);
    }
    // This comes before request(), because it waits for the pipe's thread to finish with the text.
    EXPECT_TRUE(pipe.awaitClosed());
    // The length is given so that the closing zero is compared as well: 12 characters of
    // "checkClient:", 4 of the ID and 1 zero make 17.
    EXPECT_EQ(pipe.request(), std::string("checkClient:ab12\0", 17));

    // The codes are compared in order, and after the viewer's exit, so that the list is complete.
    // A relay session reports 1038 ahead of the two others.
    std::vector<uint32_t> expectedCodes{1030, 1031};
    if (mode == Mode::Relay) {
        expectedCodes.insert(expectedCodes.begin(), 1038);
    }
    EXPECT_EQ(recorder.commands(), expectedCodes);
    const std::string log = fileContents(logFile());
    for (const char* line : {"Remote End", "MainThread End", "Viewer Thread End"}) {
        EXPECT_NE(log.find(line), std::string::npos) << line;
    }
    EXPECT_FALSE(std::filesystem::exists(handOver()));
}

// The launcher's copy-data messages to the frame: only its own session ID counts,
// and "another viewer with the same ID" closes this one without the end code.
TEST_F(VeskorSessionTest, CopyDataWithTheSessionIdClosesTheViewer) {
    CommandRecorder recorder;
    platform::WindowEndpoint launcherWindow("Lanmara", "launcher", recorder);
    LauncherPipeServer pipe("78", "acceptok");
    auto agent = startAgent({"--listen", "0"});
    writeHandOver("pipe=78<br>qoraid=ab12<br>ip=127.0.0.1<br>port=" + awaitListeningPort("agent-sim"));
    auto veskor = startVeskor();
    ASSERT_TRUE(eventually([this] { return incrementalRequests() >= 1; })) << fileContents(logFile());
    std::optional<platform::WindowInfo> frame;
    ASSERT_TRUE(eventually([&frame] { return (frame = platform::findWindowByClass("QORA_Viewer")).has_value(); }));

    platform::WindowTarget target(*frame);
    const std::string other = "zz99";
    // Another session's ID is answered with 0 and must leave the viewer running.
    EXPECT_EQ(target.copyData(1060, std::span(reinterpret_cast<const uint8_t*>(other.data()), other.size())), 0);
    // The right ID under code 1059 does not close the viewer either. The length 5 takes in the
    // zero that ends "ab12".
    EXPECT_EQ(target.copyData(1059, std::span(reinterpret_cast<const uint8_t*>("ab12"), 5)), 0);
    // A wait of zero milliseconds just asks whether the process has ended; it must not have.
    EXPECT_FALSE(veskor->waitExit(std::chrono::milliseconds(0)).has_value());
    EXPECT_EQ(target.copyData(1060, std::span(reinterpret_cast<const uint8_t*>("ab12"), 5)), 1);

    EXPECT_EQ(veskor->waitExit(), 0);
    EXPECT_EQ(agent->waitExit(), 0);  // the viewer went: the agent ends its session normally
    EXPECT_NE(fileContents(logFile()).find("같은 ID로 다른 뷰어가 실행되었다."), std::string::npos);
    // No 1031 here, unlike a session that the agent ends.
    EXPECT_EQ(recorder.commands(), std::vector<uint32_t>{1030});
    EXPECT_TRUE(pipe.awaitClosed());
}

// A scripted agent at level 24 that closes after two updates, through the relay.
TEST_F(VeskorSessionTest, AScriptedAgentAtLevel24ClosesThroughTheRelay) {
    CommandRecorder recorder;
    platform::WindowEndpoint launcherWindow("Lanmara", "launcher", recorder);
    LauncherPipeServer pipe("79", "acceptok");
    auto relay = startTool("relay-sim", {"--port", "0"});
    const std::string port = awaitListeningPort("relay-sim");
    // The temporary stream is closed at the end of the statement, so the script is complete before
    // the agent starts.
    std::ofstream(base.path() / "script.txt") << "after 2\nclose\n";
    auto agent = startAgent({"--relay", "127.0.0.1:" + port, "--id", "ab12", "--size", "200x100", "--level", "24",
                             "--script", (base.path() / "script.txt").string()});
    writeHandOver("pipe=79<br>relay=ab12<br>ip=127.0.0.1<br>port=" + port);
    auto veskor = startVeskor();

    // The script ends this agent, so its own exit code 0 can be checked, unlike that of a
    // terminated agent.
    EXPECT_EQ(agent->waitExit(), 0);
    EXPECT_EQ(veskor->waitExit(), 0);
    relay->terminate();
    EXPECT_EQ(relay->waitExit(), 0);
    // The agent's record: version 3.24, peer-info, ClientInit, format, encodings, quality 1, a full request of 200 x
    // 100.
    const std::vector<std::string> records = recordedLines();
    // An ASSERT, because the lines below index up to records[6].
    ASSERT_GE(records.size(), 7u);
    EXPECT_EQ(records[0], "524642203030332e3032340a");
    EXPECT_EQ(records[5], "6501");
    // Read as 03, 00 for not incremental, x 0000, y 0000, width 00c8 = 200 and height 0064 = 100.
    EXPECT_EQ(records[6], "03000000000000c80064");
    EXPECT_EQ(recorder.commands(), (std::vector<uint32_t>{1038, 1030, 1031}));
    EXPECT_NE(fileContents(logFile()).find("Remote End"), std::string::npos);
}

// The agent's chat line opens the chat window, which tells the agent so (extension 0); its cut text lands on the
// viewer's clipboard, and that change, the viewer's own, goes back as nothing. The open chat window does not keep
// the viewer from ending with the session.
TEST_F(VeskorSessionTest, TheAgentsChatOpensTheChatWindowAndItsCutTextIsNotSentBack) {
    LauncherPipeServer pipe("81", "acceptok");
    // The doubled backslash puts the two characters \n into the script, so the chat command stays
    // on one line. Closing waits for the sixth update, which leaves time for a text sent back by
    // mistake to be recorded.
    std::ofstream(base.path() / "script.txt") << "after 1\nchat hello\\n\nclipboard from the agent\nafter 6\nclose\n";
    auto agent = startAgent({"--listen", "0", "--script", (base.path() / "script.txt").string(), "--text-record",
                             (base.path() / "texts.rec").string()});
    writeHandOver("pipe=81<br>qoraid=ab12<br>ip=127.0.0.1<br>port=" + awaitListeningPort("agent-sim"));
    auto veskor = startVeskor();
    EXPECT_EQ(agent->waitExit(), 0);
    EXPECT_EQ(veskor->waitExit(), 0);
    const std::vector<std::string> records = recordedLines();
    // Looked for anywhere in the record, since its place among the update requests depends on
    // timing.
    EXPECT_NE(std::find(records.begin(), records.end(), "6400"), records.end()) << "extension 0: the chat is open";
    EXPECT_EQ(fileContents(base.path() / "texts.rec"), "") << "no chat line and no cut text came back";
    const std::string log = fileContents(logFile());
    EXPECT_NE(log.find("End Recv Clipboard"), std::string::npos);
}

// An agent of level 8 takes its seeds from the launcher, as the viewer takes them from id1..id5.
TEST_F(VeskorSessionTest, AnOldAgentSharesTheSeedsOfTheArguments) {
    LauncherPipeServer pipe("80", "acceptok");
    std::ofstream(base.path() / "script.txt") << "after 1\nclose\n";
    // The seeds stand in the same order as id1 to id5 in the hand-over text below. Change both
    // together, or the two sides no longer share them.
    auto agent = startAgent({"--listen", "0", "--level", "8", "--seeds", "101,202,303,404,505", "--script",
                             (base.path() / "script.txt").string()});
    writeHandOver(
        "pipe=80<br>qoraid=ab12<br>id1=101<br>id2=202<br>id3=303<br>id4=404<br>id5=505<br>ip=127.0.0.1<br>port=" +
        awaitListeningPort("agent-sim"));
    auto veskor = startVeskor();
    EXPECT_EQ(agent->waitExit(), 0);
    EXPECT_EQ(veskor->waitExit(), 0);
    const std::vector<std::string> records = recordedLines();
    ASSERT_GE(records.size(), 7u);
    EXPECT_EQ(records[0], "524642203030332e3030380a");  // "RFB 003.008\n"
    EXPECT_EQ(records[5], "6500");                      // quality mode 0 at this level
    EXPECT_EQ(records[6], "030000000000014000f0");      // ServerInit unsealed: a full request for 320 x 240
    const std::string log = fileContents(logFile());
    EXPECT_EQ(log.find("sealed record refused"), std::string::npos);
}

// The agent asks for a usage report: the real viewer sends it to the report server of its settings file.
TEST_F(VeskorSessionTest, TheAgentsUsageReportReachesTheReportServer) {
    // The server comes first because its address goes into the settings file that the viewer
    // reads.
    sim::WebSim web(base.path());
    // Starts from the settings file beside the programs and changes one line, so the other
    // settings stay as they are.
    std::string ini = fileContents(ServiceSettings::locate(platform::programFolder()));
    const std::string reportKey = "report=";
    // The newline in front makes the key match only at the start of a line, not inside a longer
    // key.
    const size_t at = ini.find("\n" + reportKey);
    ASSERT_NE(at, std::string::npos);
    // Replaces the line from behind its newline up to the next one. With at = 10 and the next
    // newline at 21, that is 21 - 10 - 1 = 10 characters, the length of "report=abc". If no
    // newline follows, the count is huge and replace() stops at the end of the text.
    ini.replace(at + 1, ini.find('\n', at + 1) - at - 1, reportKey + web.baseUrl());
    std::ofstream(base.path() / "service.ini") << ini;

    LauncherPipeServer pipe("81", "acceptok");
    // The script has no close, so the session stays open while the report travels, and the test
    // ends the viewer itself.
    std::ofstream(base.path() / "script.txt") << "after 1\nreport 9\n";
    auto agent = startAgent({"--listen", "0", "--script", (base.path() / "script.txt").string()});
    writeHandOver("pipe=81<br>qoraid=ab12<br>ip=127.0.0.1<br>port=" + awaitListeningPort("agent-sim"));
    auto veskor = startVeskor(base.path() / "service.ini");
    ASSERT_TRUE(eventually([&] { return !web.reports().empty(); })) << fileContents(logFile());
    // Just the path and the index 9 from the script are compared; the value is left open.
    EXPECT_TRUE(web.reports()[0].starts_with("/trv.php?ridx=9&value=")) << web.reports()[0];
    EXPECT_EQ(web.reportAgents(), std::vector<std::string>{"check_connect"});
    veskor->terminate();
    veskor->waitExit();
    // The agent is waited for after the viewer, whose end takes away its connection.
    agent->waitExit();
}

// Applies to the TEST_P case alone, which then appears as Modes/VeskorSessionTest with the
// suffixes Direct, Relay and Listening.
INSTANTIATE_TEST_SUITE_P(Modes, VeskorSessionTest, ::testing::Values(Mode::Direct, Mode::Relay, Mode::Listening),
                         [](const ::testing::TestParamInfo<Mode>& info) {
                             return std::string(info.param == Mode::Direct  ? "Direct"
                                                : info.param == Mode::Relay ? "Relay"
                                                                            : "Listening");
                         });

}  // namespace
}  // namespace rurovaz::viewer::test
