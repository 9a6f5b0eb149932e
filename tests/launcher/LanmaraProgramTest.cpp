// The real Lanmara and Veskor under an X server of their own, driven as an
// operator would (xdotool), against service-sim and agent-sim: log-in,
// connection request, viewer session, process list, end, log-in window again,
// with the viewer connecting to the agent (direct), both meeting at the relay,
// or the viewer listening for the agent, which the main server has dial in.
// Screenshots of each step are kept under the build folder.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>

#include "platform/system/ProgramFolder.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Eventually.h"
#include "tests/support/Loopback.h"
#include "tests/support/PictureShares.h"
#include "tests/support/TempDir.h"
#include "tests/support/VirtualDisplay.h"

namespace rurovaz::test {
namespace {

enum class Mode { Direct, Relay, Listening };

struct Case {
    Mode mode;
    // The session ends while the process list window is still open.
    bool listLeftOpen = false;
};

std::string caseName(const Case& c) {
    const char* mode = c.mode == Mode::Direct ? "direct" : c.mode == Mode::Relay ? "relay" : "listening";
    return std::string(mode) + (c.listLeftOpen ? "_list_open" : "");
}

// Runs an X tool on the display and returns what it printed.
std::string xtool(const VirtualDisplay& display, const std::string& command) {
    const std::string line = "DISPLAY=" + display.name() + " " + command + " 2>/dev/null";
    std::string output;
    if (FILE* pipe = ::popen(line.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
            output += buffer;
        }
        ::pclose(pipe);
    }
    return output;
}

// The first visible window with exactly this title, as xdotool names it; empty when none.
std::string visibleWindow(const VirtualDisplay& display, const std::string& title) {
    std::istringstream ids(xtool(display, "xdotool search --onlyvisible --name '^" + title + "$'"));
    std::string id;
    ids >> id;
    return id;
}

// Lines of service-sim's output, read until one holds `text`.
bool awaitOutput(ChildProcess& process, const std::string& text) {
    std::string said;
    try {
        for (;;) {
            const std::string line = process.readLine();
            if (line.find(text) != std::string::npos) {
                return true;
            }
            said += line + "\n";
        }
    } catch (const std::exception& ended) {
        // What the process said instead, errors included, for the failure's report.
        std::printf("waited for \"%s\" (%s); the process said:\n%s", text.c_str(), ended.what(), said.c_str());
        return false;
    }
}

class LanmaraProgramTest : public ::testing::TestWithParam<Case> {
protected:
    LanmaraProgramTest() {
        const std::filesystem::path built = platform::programFolder();
        for (const char* program : {"Lanmara", "Veskor"}) {
            std::filesystem::copy_file(built / program, programs_.path() / program);
        }
        for (const char* pictures : {"launcher", "viewer"}) {
            std::filesystem::copy(built / pictures, programs_.path() / pictures);
        }
        std::ifstream in(built / "service.ini");
        std::stringstream text;
        text << in.rdbuf();
        std::string ini = text.str();
        for (const auto& [key, port] : std::map<std::string, uint16_t>{
                 {"gateway", gateway_}, {"main", main_}, {"agent", agent_}, {"file", freeLoopbackPort()}}) {
            // Whole numbers only: the servers' section names an address under the same key.
            ini = std::regex_replace(ini, std::regex("\n" + key + "=[0-9]+(?=\r?\n)"),
                                     "\n" + key + "=" + std::to_string(port));
        }
        std::ofstream(programs_.path() / "service.ini") << ini;
        std::filesystem::create_directories(data_.path());
        std::filesystem::create_directories(runtime_.path());
    }

    std::map<std::string, std::string> environment() const {
        std::map<std::string, std::string> env = display_.environment();
        env["XDG_RUNTIME_DIR"] = runtime_.path().string();
        env["RUROVAZ_DATA_DIR"] = data_.path().string();
        env["RUROVAZ_SERVICE_INI"] = (programs_.path() / "service.ini").string();
        env["RUROVAZ_LOG_FILE"] = log().string();
        env["DBUS_SESSION_BUS_ADDRESS"] = "disabled:";
        return env;
    }
    std::filesystem::path log() const { return data_.path() / "programs.log"; }
    bool logHas(const std::string& text) const { return fileContents(log()).find(text) != std::string::npos; }

    // Saves the screen under the build folder and prints where.
    QImage screenshot(const std::string& step) const {
        const std::filesystem::path file =
            platform::programFolder().parent_path() / "launcher-screens" / (caseName(GetParam()) + "-" + step + ".png");
        QImage screen = display_.saveScreenshot(file);
        std::printf("screenshot: %s\n", file.c_str());
        return screen;
    }

    VirtualDisplay display_;
    TempDir programs_;
    TempDir data_;
    TempDir runtime_;
    uint16_t gateway_ = freeLoopbackPort();
    uint16_t main_ = freeLoopbackPort();
    uint16_t agent_ = freeLoopbackPort();
};

TEST_P(LanmaraProgramTest, LogInSessionAndBackToTheLogInWindow) {
    const Mode mode = GetParam().mode;
    const uint16_t relayPort = mode == Mode::Relay ? agent_ : freeLoopbackPort();
    const uint16_t agentLink = freeLoopbackPort();
    // The launcher tells the main server its adapter's address; on one machine the agent dials loopback instead.
    ChildOptions serviceOptions = ChildOptions::piped(
        {"--gateway-port", std::to_string(gateway_), "--main-port", std::to_string(main_), "--relay-port",
         std::to_string(relayPort), "--agent-ip", "127.0.0.1", "--outer-ip", "127.0.0.1", "--agent-link-port",
         std::to_string(agentLink), "--dial-address", "127.0.0.1"});
    serviceOptions.environment["RUROVAZ_SERVICE_INI"] = (programs_.path() / "service.ini").string();
    ChildProcess service("service-sim", serviceOptions);
    ASSERT_TRUE(awaitOutput(service, "ready"));
    std::unique_ptr<ChildProcess> agent;
    if (mode == Mode::Direct) {
        agent = std::make_unique<ChildProcess>(
            "agent-sim", ChildOptions::piped({"--listen", std::to_string(agent_), "--size", "800x500", "--cursor"}));
        ASSERT_TRUE(awaitOutput(*agent, "listening on"));
    } else if (mode == Mode::Listening) {
        agent = std::make_unique<ChildProcess>(
            "agent-sim",
            ChildOptions::piped({"--main", "127.0.0.1:" + std::to_string(agentLink), "--size", "800x500", "--cursor"}));
        ASSERT_TRUE(awaitOutput(*agent, "agent-sim linked"));
        ASSERT_TRUE(awaitOutput(service, "agent link: agent linked"));
    }

    ChildProcess lanmara(programs_.path() / "Lanmara", ChildOptions{.environment = environment()});
    std::string window;
    ASSERT_TRUE(eventually([&] { return !(window = visibleWindow(display_, "Veskor")).empty(); }));

    std::istringstream geometry(xtool(display_, "xdotool getwindowgeometry --shell " + window));
    std::map<std::string, int> at;
    for (std::string line; std::getline(geometry, line);) {
        if (const size_t equals = line.find('='); equals != std::string::npos) {
            at[line.substr(0, equals)] = std::atoi(line.c_str() + equals + 1);
        }
    }
    // Mapped is not yet painted: the picture to compare with later is the window once it is drawn and settled.
    const QRect area(at["X"], at["Y"], at["WIDTH"], at["HEIGHT"]);
    QImage settled;
    ASSERT_TRUE(eventually([&] {
        const QImage next = display_.grab().copy(area);
        const bool drawn = next == settled && blackShare(next) < 0.5;
        settled = next;
        return drawn;
    }));
    const QImage firstLogin = screenshot("login");

    const auto clickAt = [&](int x, int y) {
        xtool(display_,
              "xdotool mousemove " + std::to_string(at["X"] + x) + " " + std::to_string(at["Y"] + y) + " click 1");
    };
    xtool(display_, "xdotool windowfocus --sync " + window);
    clickAt(110, 138);
    xtool(display_, "xdotool type --delay 20 e2e");
    clickAt(110, 167);
    xtool(display_, "xdotool type --delay 20 secret");
    xtool(display_, "xdotool key Return");
    ASSERT_TRUE(awaitOutput(service, "CMD=RequestSeed"));
    ASSERT_TRUE(eventually([&] { return !visibleWindow(display_, "원격지 컴퓨터 연결중").empty(); }));
    screenshot("connecting");

    if (mode == Mode::Relay) {
        agent = std::make_unique<ChildProcess>(
            "agent-sim", ChildOptions::piped({"--relay", "127.0.0.1:" + std::to_string(agent_), "--id", "e2e@@@@@@@@",
                                              "--size", "800x500", "--cursor"}));
    }
    if (mode == Mode::Listening) {
        // Nothing answers at the agent's address, so the launcher tries whether the agent can reach it.
        service.writeLine("send ConnectMe");
        ASSERT_TRUE(awaitOutput(service, "agent test 127.0.0.1 " + std::to_string(agent_)));
        ASSERT_TRUE(awaitOutput(*agent, "listening test answered"));
        ASSERT_TRUE(awaitOutput(service, "agent dial 127.0.0.1 " + std::to_string(agent_)));
        ASSERT_TRUE(awaitOutput(*agent, "dialled 127.0.0.1:" + std::to_string(agent_)));
    } else {
        service.writeLine(mode == Mode::Relay ? "send ExecRelay" : "send ExecViewer");
    }
    // The viewer's hand-shake is done and the connecting window has gone (event 1030).
    ASSERT_TRUE(eventually([&] { return logHas("Log : Send Message3"); }));
    ASSERT_TRUE(eventually([&] { return visibleWindow(display_, "원격지 컴퓨터 연결중").empty(); }));
    if (mode == Mode::Relay) {
        ASSERT_TRUE(awaitOutput(service, "CMD=ConnectRelayServer"));
    }
    // The agent's picture is on the screen: its middle is not the empty root window.
    ASSERT_TRUE(eventually([&] {
        const QImage screen = display_.grab();
        return screen.pixelColor(screen.width() / 2, screen.height() / 2) != QColor(Qt::black);
    }));
    screenshot("session");

    service.writeLine("send ProcessList count=3 p0=explorer.exe p1=notepad.exe p2=calc.exe");
    std::string list;
    ASSERT_TRUE(eventually([&] { return !(list = visibleWindow(display_, "원격지 프로세스 리스트")).empty(); }));
    screenshot("processes");
    if (!GetParam().listLeftOpen) {
        xtool(display_, "xdotool windowfocus --sync " + list + " key Escape");
        ASSERT_TRUE(eventually([&] { return visibleWindow(display_, "원격지 프로세스 리스트").empty(); }));
    }

    // The remote PC goes away: the viewer ends its session, the launcher shows its window again.
    agent.reset();
    ASSERT_TRUE(eventually([&] { return logHas("End Viewer"); }));
    ASSERT_TRUE(eventually([&] { return !visibleWindow(display_, "Veskor").empty(); }));
    ASSERT_TRUE(awaitOutput(service, "CMD=ClientLogout"));
    // The window is painted as it was at the start (only the typed ID may differ), not left black.
    QImage again;
    const auto sameAsFirst = [&] {
        again = display_.grab();
        return samePixelShare(firstLogin.copy(area), again.copy(area)) > 0.9;
    };
    const bool painted = eventually(sameAsFirst);
    screenshot("again");
    EXPECT_TRUE(painted) << "share of the log-in window's pixels as at the start: "
                         << samePixelShare(firstLogin.copy(area), again.copy(area));
    EXPECT_NE(fileContents(programs_.path() / "qora.ini").find("last=e2e"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Modes, LanmaraProgramTest,
                         ::testing::Values(Case{Mode::Direct}, Case{Mode::Relay}, Case{Mode::Listening},
                                           Case{Mode::Direct, true}),
                         [](const auto& info) { return caseName(info.param); });

}  // namespace
}  // namespace rurovaz::test
