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
#include <sstream>

#include "common/cipher/HandOverFile.h"
#include "platform/ipc/NamedPipe.h"
#include "platform/ipc/WindowTarget.h"
#include "platform/system/ProgramFolder.h"
#include "tests/support/TempDir.h"
#include "tests/viewer/ChildProcess.h"
#include "tests/viewer/PrivateRuntime.h"
#include "tests/viewer/SessionFixture.h"
#include "tools/agent-sim/AgentSim.h"
#include "tools/relay/RelayServer.h"

namespace rurovaz::viewer::test {
namespace {

std::string readText(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

uint16_t freePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
    socklen_t length = sizeof local;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length);
    ::close(fd);
    return ntohs(local.sin_port);
}

int dial(uint16_t port) {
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

int listenLoopback(uint16_t& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
    ::listen(fd, 1);
    socklen_t length = sizeof local;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length);
    port = ntohs(local.sin_port);
    return fd;
}

// The launcher's pipe: answers the check-in, then notes when the viewer closes its end.
class LauncherPipeServer {
public:
    LauncherPipeServer(const std::string& pipeId, std::string reply)
        : server_("\\\\.\\pipe\\master" + pipeId), reply_(std::move(reply)) {
        done_ = std::async(std::launch::async, [this] {
            if (!server_.waitForClient()) {
                return;
            }
            char buffer[512];
            const size_t n = server_.read(buffer, sizeof buffer);
            request_.assign(buffer, n);
            server_.write(reply_.data(), reply_.size());
            closedByViewer_ = server_.read(buffer, sizeof buffer) == 0;
        });
    }
    ~LauncherPipeServer() { server_.stop(); }

    // Bounded wait until the viewer closed the pipe; true when it did.
    bool awaitClosed() {
        return done_.wait_for(std::chrono::seconds(20)) == std::future_status::ready && closedByViewer_;
    }
    const std::string& request() const { return request_; }

private:
    platform::PipeServer server_;
    std::string reply_;
    std::string request_;
    std::atomic<bool> closedByViewer_{false};
    std::future<void> done_;
};

class VeskorProgramTest : public ::testing::Test {
protected:
    void SetUp() override { std::filesystem::create_directories(base.path() / "data" / "Brindlecom"); }

    std::filesystem::path handOver() const { return base.path() / "data" / "Brindlecom" / "QORAOpt.bin"; }
    std::filesystem::path logFile() const { return base.path() / "veskor.log"; }

    void writeHandOver(const std::string& text) {
        HandOverFile(handOver(), settings.cipher).write(CipherSeeds{7, 8, 9, 10, 11}, text);
    }

    std::unique_ptr<ChildProcess> startVeskor() {
        const char* display = std::getenv("DISPLAY");
        const bool onScreen = screenshotFolder() && display != nullptr;
        auto child = std::make_unique<ChildProcess>(
            (platform::programFolder() / "Veskor").string(),
            std::map<std::string, std::string>{{"RUROVAZ_DATA_DIR", (base.path() / "data").string()},
                                               {"XDG_RUNTIME_DIR", runtime.path().string()},
                                               {"RUROVAZ_LOG_FILE", logFile().string()},
                                               {"QT_QPA_PLATFORM", onScreen ? "xcb" : "offscreen"}});
        EXPECT_TRUE(child->started());
        return child;
    }

    // Where end-to-end screenshots go (only when a display is given too).
    static std::optional<std::filesystem::path> screenshotFolder() {
        const char* folder = std::getenv("RUROVAZ_SCREENSHOT_DIR");
        return folder != nullptr ? std::optional<std::filesystem::path>(folder) : std::nullopt;
    }

    rurovaz::test::TempDir base;
    PrivateRuntime runtime;
    ServiceSettings settings = testSettings();
};

struct FailureCase {
    const char* name;
    const char* text;  // nullptr: no hand-over file at all
    const char* pipeReply;  // nullptr: no launcher pipe
    const char* logLine;
};

class StartupFailureTest : public VeskorProgramTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(StartupFailureTest, EndsWithExitCodeZeroAndItsLogLine) {
    const FailureCase& c = GetParam();
    if (c.text != nullptr) {
        writeHandOver(c.text);
    }
    std::unique_ptr<LauncherPipeServer> pipe;
    if (c.pipeReply != nullptr) {
        pipe = std::make_unique<LauncherPipeServer>("55", c.pipeReply);
    }
    auto veskor = startVeskor();
    EXPECT_EQ(veskor->waitExit(), 0);
    EXPECT_NE(readText(logFile()).find(c.logLine), std::string::npos) << readText(logFile());
    EXPECT_FALSE(platform::findWindowByClass("QORA_Viewer").has_value());
    EXPECT_FALSE(std::filesystem::exists(handOver()) && c.text != nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Codes, StartupFailureTest,
    ::testing::Values(FailureCase{"NoFile", nullptr, nullptr, "BIn 파일이 없다."},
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
    uint16_t port = 0;
    ::close(listenLoopback(port));  // a port nobody listens on
    writeHandOver("qoraid=a<br>pipe=56<br>ip=127.0.0.1<br>port=" + std::to_string(port));
    LauncherPipeServer pipe("56", "acceptok");
    auto veskor = startVeskor();
    EXPECT_EQ(veskor->waitExit(), 0);
    EXPECT_NE(readText(logFile()).find("connect error = 127.0.0.1:" + std::to_string(port) + " 연결실패 (111)"),
              std::string::npos)
        << readText(logFile());
}

// A listening viewer waits for its agent with a hidden window the launcher can
// find; closing that window ends the process.
TEST_F(VeskorProgramTest, ClosingTheListeningWindowEndsAWaitingViewer) {
    LauncherPipeServer pipe("57", "acceptok");
    writeHandOver("pipe=57<br>qoraid=ab12<br>listen=" + std::to_string(freePort()));
    auto veskor = startVeskor();
    std::optional<platform::WindowInfo> daemon;
    ASSERT_TRUE(pollUntil([&daemon] { return (daemon = platform::findWindowByClass("QORA_Viewer Daemon")).has_value(); }));
    EXPECT_EQ(daemon->title, "QORA_Viewer Daemon");
    EXPECT_FALSE(platform::findWindowByClass("QORA_Viewer").has_value());
    platform::WindowTarget(*daemon).close(platform::Delivery::Post);
    EXPECT_EQ(veskor->waitExit(), 0);
    const std::string log = readText(logFile());
    EXPECT_NE(log.find("Open Listening Port"), std::string::npos);
    EXPECT_NE(log.find("Listening End"), std::string::npos);
    EXPECT_TRUE(pipe.awaitClosed());
}

enum class Mode { Direct, Relay, Listening };

class VeskorSessionTest : public VeskorProgramTest, public ::testing::WithParamInterface<Mode> {
protected:
    void serveAgent(int fd) {
        agentFd_ = fd;
        agent_ = std::async(std::launch::async, [this, fd] {
            agentsim::AgentOptions options;
            options.width = 320;
            options.height = 240;
            options.desktopName = "agent-pc";
            options.recordPath = (base.path() / "agent.rec").string();
            try {
                agentsim::AgentSession(fd, options, settings.cipher).run();
            } catch (const std::exception&) {
                // The test ends the agent by shutting its socket; its last send may fail.
            }
        });
    }

    std::string firstRecordedLine() {
        std::istringstream lines(readText(base.path() / "agent.rec"));
        std::string line;
        std::getline(lines, line);
        return line;
    }

    int incrementalRequests() {
        std::istringstream lines(readText(base.path() / "agent.rec"));
        int count = 0;
        for (std::string line; std::getline(lines, line);) {
            count += line.rfind("0301", 0) == 0 ? 1 : 0;
        }
        return count;
    }

    void takeScreenshot(const std::string& name) {
        const auto folder = screenshotFolder();
        if (!folder || std::getenv("DISPLAY") == nullptr) {
            return;
        }
        std::filesystem::create_directories(*folder);
        const std::filesystem::path dump = *folder / (name + ".xwd");
        const std::string script = (std::filesystem::path(RUROVAZ_TEST_SOURCE_DIR) / "xwd2png.py").string();
        const std::string command = "xwd -root -silent > '" + dump.string() + "' && python3 '" + script + "' '" +
                                    dump.string() + "' '" + (*folder / (name + ".png")).string() + "'";
        EXPECT_EQ(std::system(command.c_str()), 0);
        std::filesystem::remove(dump);
    }

    int agentFd_ = -1;
    std::future<void> agent_;
};

TEST_P(VeskorSessionTest, ShowsThePictureAndEndsWhenTheAgentGoes) {
    const Mode mode = GetParam();
    CommandRecorder recorder;
    platform::WindowEndpoint launcherWindow("Lanmara", "launcher", recorder);
    LauncherPipeServer pipe("77", "acceptok");

    std::unique_ptr<relay::RelayServer> relay;
    int agentListener = -1;
    uint16_t port = 0;
    std::string modeText;
    std::string expectedKind = "Direct";
    switch (mode) {
    case Mode::Direct:
        agentListener = listenLoopback(port);
        modeText = "qoraid=ab12<br>ip=127.0.0.1<br>port=" + std::to_string(port);
        break;
    case Mode::Relay: {
        relay = std::make_unique<relay::RelayServer>(settings.markers, 0);
        port = relay->port();
        const int fd = dial(port);
        const std::string hello = settings.markers.start + "ab12@@@@@@@" + settings.markers.end;
        ASSERT_EQ(::send(fd, hello.data(), hello.size(), 0), static_cast<ssize_t>(hello.size()));
        serveAgent(fd);
        modeText = "relay=ab12<br>ip=127.0.0.1<br>port=" + std::to_string(port);
        expectedKind = "Relay";
        break;
    }
    case Mode::Listening:
        port = freePort();
        modeText = "qoraid=ab12<br>listen=" + std::to_string(port);
        break;
    }
    writeHandOver("pipe=77<br>outerip=198.51.100.1<br>" + modeText);
    auto veskor = startVeskor();

    if (mode == Mode::Direct) {
        serveAgent(::accept(agentListener, nullptr, nullptr));
        ::close(agentListener);
    } else if (mode == Mode::Listening) {
        ASSERT_TRUE(pollUntil([] { return platform::findWindowByClass("QORA_Viewer Daemon").has_value(); }));
        const int fd = dial(port);
        ASSERT_GE(fd, 0);
        serveAgent(fd);
    }

    // Two incremental requests: the first picture was drawn and the window asked for more.
    ASSERT_TRUE(pollUntil([this] { return incrementalRequests() >= 2; })) << readText(logFile());
    // The agent spoke first; the viewer's first bytes are its version answer ("RFB 003.026\n").
    EXPECT_EQ(firstRecordedLine(), "524642203030332e3032360a");
    std::optional<platform::WindowInfo> frame;
    ASSERT_TRUE(pollUntil([&frame] { return (frame = platform::findWindowByClass("QORA_Viewer")).has_value(); }));
    const std::string title = platform::WindowTarget(*frame).title();
    EXPECT_EQ(title.rfind("agent-pc (" + expectedKind + ") - Remote IP : 192.168.0.10(203.0.113.10) - Remote Time : 00:", 0),
              0u)
        << title;
    takeScreenshot(expectedKind == "Relay" ? "relay" : mode == Mode::Direct ? "direct" : "listening");

    ::shutdown(agentFd_, SHUT_RDWR);
    EXPECT_EQ(veskor->waitExit(), 0);
    agent_.get();
    ::close(agentFd_);
    EXPECT_TRUE(pipe.awaitClosed());
    EXPECT_EQ(pipe.request(), std::string("checkClient:ab12\0", 17));

    std::vector<uint32_t> expectedCodes{1030, 1031};
    if (mode == Mode::Relay) {
        expectedCodes.insert(expectedCodes.begin(), 1038);
    }
    EXPECT_EQ(recorder.commands(), expectedCodes);
    const std::string log = readText(logFile());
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
    uint16_t port = 0;
    const int agentListener = listenLoopback(port);
    writeHandOver("pipe=78<br>qoraid=ab12<br>ip=127.0.0.1<br>port=" + std::to_string(port));
    auto veskor = startVeskor();
    serveAgent(::accept(agentListener, nullptr, nullptr));
    ::close(agentListener);
    ASSERT_TRUE(pollUntil([this] { return incrementalRequests() >= 1; })) << readText(logFile());
    std::optional<platform::WindowInfo> frame;
    ASSERT_TRUE(pollUntil([&frame] { return (frame = platform::findWindowByClass("QORA_Viewer")).has_value(); }));

    platform::WindowTarget target(*frame);
    const std::string other = "zz99";
    EXPECT_EQ(target.copyData(1060, std::span(reinterpret_cast<const uint8_t*>(other.data()), other.size())), 0);
    EXPECT_EQ(target.copyData(1059, std::span(reinterpret_cast<const uint8_t*>("ab12"), 5)), 0);
    EXPECT_FALSE(veskor->waitExit(std::chrono::milliseconds(0)).has_value());
    EXPECT_EQ(target.copyData(1060, std::span(reinterpret_cast<const uint8_t*>("ab12"), 5)), 1);

    EXPECT_EQ(veskor->waitExit(), 0);
    ::shutdown(agentFd_, SHUT_RDWR);
    agent_.get();
    ::close(agentFd_);
    EXPECT_NE(readText(logFile()).find("같은 ID로 다른 뷰어가 실행되었다."), std::string::npos);
    EXPECT_EQ(recorder.commands(), std::vector<uint32_t>{1030});
    EXPECT_TRUE(pipe.awaitClosed());
}

// All three programs as real processes: Veskor and agent-sim meet in relay-sim.
TEST_F(VeskorProgramTest, VeskorAndAgentSimMeetInRelaySim) {
    CommandRecorder recorder;
    platform::WindowEndpoint launcherWindow("Lanmara", "launcher", recorder);
    LauncherPipeServer pipe("79", "acceptok");
    const std::map<std::string, std::string> environment{{"XDG_RUNTIME_DIR", runtime.path().string()}};
    const std::filesystem::path bin = platform::programFolder();

    ChildProcess relay((bin / "relay-sim").string(), environment, {"--port", "0"}, (base.path() / "relay.out").string());
    std::string relayPort;
    ASSERT_TRUE(pollUntil([&] {
        const std::string out = readText(base.path() / "relay.out");
        const size_t at = out.find("listening on ");
        if (at == std::string::npos || out.find('\n', at) == std::string::npos) {
            return false;
        }
        relayPort = out.substr(at + 13, out.find('\n', at) - at - 13);
        return true;
    }));

    std::ofstream(base.path() / "script.txt") << "after 2\nclose\n";
    ChildProcess agent((bin / "agent-sim").string(), environment,
                       {"--relay", "127.0.0.1:" + relayPort, "--id", "ab12", "--size", "200x100", "--level", "24",
                        "--record", (base.path() / "agent.rec").string(), "--script",
                        (base.path() / "script.txt").string()});
    writeHandOver("pipe=79<br>relay=ab12<br>ip=127.0.0.1<br>port=" + relayPort);
    auto veskor = startVeskor();

    EXPECT_EQ(agent.waitExit(), 0);
    EXPECT_EQ(veskor->waitExit(), 0);
    relay.terminate();
    EXPECT_EQ(relay.waitExit(), 0);
    // The agent's record: version 3.24, peer-info, ClientInit, format, encodings, quality 1, a full request of 200 x 100.
    std::istringstream lines(readText(base.path() / "agent.rec"));
    std::vector<std::string> records;
    for (std::string line; std::getline(lines, line);) {
        records.push_back(line);
    }
    ASSERT_GE(records.size(), 7u);
    EXPECT_EQ(records[0], "524642203030332e3032340a");
    EXPECT_EQ(records[5], "6501");
    EXPECT_EQ(records[6], "03000000000000c80064");
    EXPECT_EQ(recorder.commands(), (std::vector<uint32_t>{1038, 1030, 1031}));
    EXPECT_NE(readText(logFile()).find("Remote End"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Modes, VeskorSessionTest, ::testing::Values(Mode::Direct, Mode::Relay, Mode::Listening),
                         [](const ::testing::TestParamInfo<Mode>& info) {
                             return std::string(info.param == Mode::Direct  ? "Direct"
                                                : info.param == Mode::Relay ? "Relay"
                                                                            : "Listening");
                         });

}  // namespace
}  // namespace rurovaz::viewer::test
