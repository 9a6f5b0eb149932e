// The real Tobrel program on its own X server, in Korean and in English, relayed to tobrel-cli serving a
// second home: the window with both panes filled, the conflict dialog and a transfer in progress (the relay
// slows the sender to its speed limit), each kept as a screenshot beside the tests to be looked at.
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

    // Where a window's contents begin on the screen (xdotool's geometry counts a window manager's frame in).
    int absolute(const std::string& window, const char* axis) const {
        std::istringstream lines(display_.runTool("xwininfo", {"-id", window}));
        const std::string key = std::string("Absolute upper-left ") + axis + ":";
        for (std::string line; std::getline(lines, line);) {
            if (const size_t at = line.find(key); at != std::string::npos) {
                return std::atoi(line.c_str() + at + key.size());
            }
        }
        ADD_FAILURE() << "no place for window " << window;
        return 0;
    }
    int dialogLeft(const std::string& window) const { return absolute(window, "X"); }
    int dialogTop(const std::string& window) const { return absolute(window, "Y"); }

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
    QImage saveSettled(const std::string& what) const {
        QImage last = display_.grab();
        EXPECT_TRUE(rurovaz::test::eventually([&] {
            QImage next = display_.grab();
            const bool same = next == last;
            last = std::move(next);
            return same;
        }));
        return save(what);
    }

    QImage save(const std::string& what) const {
        const fs::path path = platform::programFolder().parent_path() / "tobrel-screens" /
                              (std::string(GetParam().name) + "-" + what + ".png");
        const QImage image = display_.saveScreenshot(path);
        std::cout << "screenshot: " << path.string() << std::endl;
        return image;
    }

    rurovaz::test::TempDir folder_;
    const fs::path runtime_ = folder_.path() / "runtime";
    rurovaz::test::ScopedEnvironment runtimeVariable_{"XDG_RUNTIME_DIR", runtime_.c_str()};
    rurovaz::test::VirtualDisplay display_{{.width = 1100, .height = 800, .windowManager = true}};
};

TEST_P(TobrelScreens, BothPanesTheConflictDialogAndATransferInProgress) {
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
        << "\nfile1=report.txt\nfile2=install-log.bin\n";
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

    // The skin's upload button; report.txt is on the remote desktop too.
    click(frame.at("X") + 50, frame.at("Y") + 62);
    ASSERT_TRUE(rurovaz::test::eventually([&] {
        windows = visibleWindowsOf(tobrel.pid());
        return windows.size() == 2;
    }));
    const std::string dialog = windows.front() == main ? windows.back() : windows.front();
    const std::map<std::string, int> box = geometryOf(dialog);
    ASSERT_EQ(box.at("WIDTH"), 575);
    ASSERT_EQ(box.at("HEIGHT"), 215);
    const QImage conflict = saveSettled("conflict");
    // The dialog as its user sees it: painted, not the black of a window nobody drew.
    const QImage drawn = display_.grab().copy(box.at("X"), box.at("Y"), box.at("WIDTH"), box.at("HEIGHT"));
    EXPECT_GT(drawn.pixelColor(drawn.width() / 2, 4).lightness(), 100);

    // "Overwrite", the dialog's first button at (16, 175), 85 by 25; both files go, the larger at the relay's
    // pace. The window manager's frame lies around the dialog: the button is found from the dialog's own
    // picture's place on the screen.
    click(dialogLeft(dialog) + 16 + 42, dialogTop(dialog) + 175 + 12);
    ASSERT_TRUE(rurovaz::test::eventually([&] {
        std::error_code error;
        return fs::file_size(remoteDesktop / "install-log.bin", error) > (512u << 10) && !error;
    }));
    save("transfer");
    EXPECT_EQ(rurovaz::test::fileContents(remoteDesktop / "report.txt"),
              rurovaz::test::fileContents(operatorDesktop / "report.txt"));
    EXPECT_LT(fs::file_size(remoteDesktop / "install-log.bin"), fs::file_size(operatorDesktop / "install-log.bin"));
}

INSTANTIATE_TEST_SUITE_P(Languages, TobrelScreens,
                         ::testing::Values(Language{"korean", "ko_KR.UTF-8"}, Language{"english", "en_US.UTF-8"}),
                         [](const ::testing::TestParamInfo<Language>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace rurovaz::tobrel::test
