// The real Tobrel program on its own X server, in Korean and in English, relayed to tobrel-cli serving a
// second home: the window with both panes filled and a transfer in progress (the relay slows the sender to
// its speed limit), each kept as a screenshot beside the tests to be looked at.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>

#include "common/contracts/LogRecord.h"
#include "platform/ipc/RuntimeFolder.h"
#include "platform/system/ProgramFolder.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Eventually.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TempDir.h"
#include "tests/support/VirtualDisplay.h"

namespace rurovaz::tobrel::test {
namespace {

namespace fs = std::filesystem;
using rurovaz::test::ChildOptions;
using rurovaz::test::ChildProcess;
using rurovaz::test::writeRandomFile;

struct Language {
    const char* name;
    const char* locale;
};

class TobrelScreens : public ::testing::TestWithParam<Language> {
protected:
    TobrelScreens() {
        fs::create_directories(runtime_);
        fs::permissions(runtime_, fs::perms::owner_all);
    }

    std::map<std::string, std::string> environment(const fs::path& home) const {
        std::map<std::string, std::string> environment = display_.environment();
        environment["DBUS_SESSION_BUS_ADDRESS"] = "disabled:";
        environment["HOME"] = home.string();
        environment["LANG"] = GetParam().locale;
        environment["LC_ALL"] = GetParam().locale;
        return environment;
    }

    std::string xdotool(std::vector<std::string> arguments) const {
        return display_.runTool("xdotool", std::move(arguments));
    }

    // X, Y, WIDTH and HEIGHT of a window as the X server has it.
    std::map<std::string, int> geometryOf(const std::string& window) const {
        std::map<std::string, int> values;
        std::istringstream lines(xdotool({"getwindowgeometry", "--shell", window}));
        for (std::string line; std::getline(lines, line);) {
            const size_t equals = line.find('=');
            if (equals != std::string::npos) {
                values[line.substr(0, equals)] = std::atoi(line.c_str() + equals + 1);
            }
        }
        return values;
    }

    std::vector<std::string> visibleWindowsOf(pid_t pid) const {
        std::vector<std::string> windows;
        std::istringstream lines(xdotool({"search", "--onlyvisible", "--pid", std::to_string(pid)}));
        for (std::string line; std::getline(lines, line);) {
            if (!line.empty()) {
                windows.push_back(line);
            }
        }
        return windows;
    }

    void click(int x, int y) const {
        xdotool({"mousemove", std::to_string(x), std::to_string(y)});
        xdotool({"click", "1"});
    }

    // The screen once two grabs in a row show the same picture (what was asked has been painted).
    fs::path saveSettled(const std::string& what) const {
        QImage last = display_.grab();
        EXPECT_TRUE(rurovaz::test::eventually([&] {
            QImage next = display_.grab();
            const bool same = next == last;
            last = std::move(next);
            return same;
        }));
        return save(what);
    }

    fs::path save(const std::string& what) const {
        const fs::path path = platform::programFolder().parent_path() / "tobrel-screens" /
                              (std::string(GetParam().name) + "-" + what + ".png");
        display_.saveScreenshot(path);
        std::cout << "screenshot: " << path.string() << std::endl;
        return path;
    }

    rurovaz::test::TempDir folder_;
    const fs::path runtime_ = folder_.path() / "runtime";
    rurovaz::test::ScopedEnvironment runtimeVariable_{"XDG_RUNTIME_DIR", runtime_.c_str()};
    rurovaz::test::VirtualDisplay display_{{.width = 1100, .height = 800, .windowManager = true}};
};

TEST_P(TobrelScreens, BothPanesFilledAndATransferInProgress) {
    const fs::path operatorHome = folder_.path() / "operator";
    const fs::path remoteHome = folder_.path() / "remote";
    const fs::path operatorDesktop = operatorHome / "Desktop";
    const fs::path remoteDesktop = remoteHome / "Desktop";
    writeRandomFile(operatorDesktop / "report.txt", 2300, 1);
    writeRandomFile(operatorDesktop / "capture.png", 48000, 2);
    writeRandomFile(operatorDesktop / "install-log.bin", size_t{3} << 20, 3);  // six seconds at the relay's limit
    fs::create_directories(operatorDesktop / "scripts");
    writeRandomFile(remoteDesktop / "report.txt", 1200, 4);
    writeRandomFile(remoteDesktop / "notes.md", 800, 5);
    writeRandomFile(remoteDesktop / "setup.zip", 5 << 20, 6);
    fs::create_directories(remoteDesktop / "logs");
    fs::create_directories(operatorHome / "Documents");
    fs::create_directories(remoteHome / "Documents");
    // The operator's files handed over to the module: they are selected once the desktop is listed.
    const fs::path data = folder_.path() / "data";
    fs::create_directories(data / "TobrelFile");
    std::ofstream(data / "TobrelFile" / "dropfiles.ini")
        << "[dropfiles]\nfilecount=2\nfolder=" << operatorDesktop.string()
        << "\nfile1=capture.png\nfile2=install-log.bin\n";
    std::ofstream(data / "TobrelFile" / "GUI.ini") << "[Pos]\nx=40\ny=40\n";

    ChildProcess relay("relay-sim", ChildOptions::piped({"--port", "0", "--bind", "127.0.0.1"}));
    const std::string line = relay.readLine();
    ASSERT_TRUE(line.starts_with("relay-sim listening on ")) << line;
    const std::string address = "127.0.0.1:" + line.substr(23);
    ChildOptions serveOptions = ChildOptions::piped({"--quiet", "--relay", "screens", address, "serve"});
    serveOptions.environment = {{"HOME", remoteHome.string()}};
    ChildProcess serve("tobrel-cli", serveOptions);
    ASSERT_EQ(serve.readLine(), "connected");

    // The module's log tells when the remote listing has come.
    ChildProcess log("logview", ChildOptions::piped({}));
    ASSERT_TRUE(rurovaz::test::eventually([] {
        return fs::exists(platform::runtimeSocketPath(platform::RuntimeArea::Mailslot, log_record::kSlotName));
    }));
    ASSERT_TRUE(rurovaz::test::eventually([&] {
        return display_.runTool("xprop", {"-root", "_NET_SUPPORTING_WM_CHECK"}).find("window id") != std::string::npos;
    }));
    ChildOptions options;
    options.arguments = {"/relay", "screens", address};
    options.environment = environment(operatorHome);
    options.environment["RUROVAZ_DATA_DIR"] = data.string();
    options.outputFile = folder_.path() / "tobrel.out";
    options.errorsWithOutput = true;
    ChildProcess tobrel("Tobrel", options);
    for (std::string record = log.readLine(); record.find("notes.md") == std::string::npos;) {
        record = log.readLine();
    }
    std::vector<std::string> windows;
    ASSERT_TRUE(rurovaz::test::eventually([&] {
        windows = visibleWindowsOf(tobrel.pid());
        return windows.size() == 1;
    }));
    const std::string main = windows.front();
    const std::map<std::string, int> frame = geometryOf(main);
    saveSettled("panes");

    // The skin's upload button.
    click(frame.at("X") + 50, frame.at("Y") + 62);
    ASSERT_TRUE(rurovaz::test::eventually([&] {
        std::error_code error;
        return fs::file_size(remoteDesktop / "install-log.bin", error) > (512u << 10) && !error;
    }));
    save("transfer");
    EXPECT_EQ(rurovaz::test::fileContents(remoteDesktop / "capture.png"),
              rurovaz::test::fileContents(operatorDesktop / "capture.png"));
    EXPECT_LT(fs::file_size(remoteDesktop / "install-log.bin"), fs::file_size(operatorDesktop / "install-log.bin"));
}

INSTANTIATE_TEST_SUITE_P(Languages, TobrelScreens,
                         ::testing::Values(Language{"korean", "ko_KR.UTF-8"}, Language{"english", "en_US.UTF-8"}),
                         [](const ::testing::TestParamInfo<Language>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace rurovaz::tobrel::test
