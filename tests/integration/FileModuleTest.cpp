// The file module with the real programs: Tobrel started by the viewer of a listening session (the remote PC's
// file module dials in once the viewer has told the agent), and by the launcher on the main server's "ExecFile"
// (both sides meet at the file relay). Each time the remote PC's desktop is listed in the window. The remote PC
// going away in the middle of a download ends the module and leaves the partial file as a true beginning of the
// remote one, which "Append" continues.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <fstream>

#include "tests/integration/support/ModuleRig.h"
#include "tests/support/Eventually.h"
#include "viewer/ui/ToolbarLayout.h"

namespace rurovaz::integration {
namespace {

namespace fs = std::filesystem;

// The skin's places in the module's 920 x 680 window: the first row of the remote list and the download button.
const QPoint kFirstRemoteRow(522, 360);
const QPoint kDownloadButton(126, 64);

// The row under `point` shows the skin's selection colour (blue; the lists' backgrounds are white or light yellow,
// their texts black or white): most of a strip along the row is blue.
bool shownAsChosen(const QImage& window, QPoint point) {
    int blue = 0;
    constexpr int kStrip = 40;
    for (int x = point.x(); x < point.x() + kStrip; ++x) {
        const QColor colour = window.pixelColor(x, point.y());
        blue += colour.blue() > colour.red() + 80 ? 1 : 0;
    }
    return blue > kStrip / 2;
}

class FileModuleTest : public ::testing::Test {
protected:
    explicit FileModuleTest(const std::string& name) : rig_(name) {
        fs::create_directories(operatorHome_ / "Desktop");
        fs::create_directories(remoteHome_ / "Desktop");
        rig_.setProgramVariable("HOME", operatorHome_.string());
    }

    // The remote PC's file module, serving its home, connected with `where` (--relay ID HOST:PORT or --connect).
    std::unique_ptr<ChildProcess> startRemoteModule(std::vector<std::string> where) {
        where.insert(where.begin(), "--quiet");
        where.push_back("serve");
        return std::make_unique<ChildProcess>("tobrel-cli",
                                              ChildOptions{.arguments = std::move(where),
                                                           .environment = {{"HOME", remoteHome_.string()}},
                                                           .outputFile = rig_.recordFolder() / "remote-files.out",
                                                           .errorsWithOutput = true,
                                                           .endsWithTest = true});
    }

    // The module's window once it lists the remote desktop, which holds `name`.
    std::optional<ScreenWindow> awaitRemoteListing(const std::string& name) {
        if (!rig_.log().awaitLine("Tobrel : GET CUR : " + name)) {
            ADD_FAILURE() << "the remote desktop was not listed: " << rig_.log().text();
            return std::nullopt;
        }
        return awaitWindowOf(rig_, "Tobrel", 920);
    }

    Rig rig_;
    const fs::path operatorHome_ = rig_.recordFolder() / "operator";
    const fs::path remoteHome_ = rig_.recordFolder() / "remote";
};

class ExecFileTest : public FileModuleTest {
protected:
    ExecFileTest() : FileModuleTest("file-exec") {}

    // Logged in, the remote module at the file relay, and the main server's "ExecFile" given.
    std::unique_ptr<ChildProcess> startFromExecFile() {
        relay_ = startModuleRelay(rig_, rig_.ports().file, "file-relay");
        rig_.startService();
        if (!rig_.startAndLogIn(kOperatorId)) {
            ADD_FAILURE() << "no log-in: " << rig_.log().text();
            return nullptr;
        }
        auto remote = startRemoteModule(
            {"--relay", kPaddedId, rig_.addresses().servers + ":" + std::to_string(rig_.ports().file)});
        rig_.service().say("send ExecFile");
        return remote;
    }

    std::unique_ptr<Tool> relay_;
};

TEST_F(ExecFileTest, TheLauncherStartsTheModuleThroughTheRelayAndTheRemoteDesktopIsListed) {
    test::writeRandomFile(remoteHome_ / "Desktop" / "setup.log", 1000, 1);
    const auto remote = startFromExecFile();
    ASSERT_TRUE(remote);
    ASSERT_TRUE(awaitRemoteListing("setup.log|"));
    EXPECT_EQ(rig_.runningPrograms("Tobrel").size(), 1u);
    EXPECT_TRUE(relay_->output().awaitLine(std::string(kPaddedId) + " joined")) << relay_->output().text();
    rig_.screenshot("listed");
    EXPECT_TRUE(rig_.runningPrograms("Veskor").empty()) << "no viewer is needed";
}

TEST_F(ExecFileTest, TheRemotePcGoingAwayMidDownloadLeavesABeginningToAppendTo) {
    const fs::path remoteFile = remoteHome_ / "Desktop" / "image.bin";
    // Many seconds of sending: the remote module, connected through the relay, sends at its speed limit, and far
    // more than the loopback sockets' buffers hold, so that what is on its way when the module is ended cannot be
    // the whole file.
    test::writeRandomFile(remoteFile, size_t{64} << 20, 7);
    const auto remote = startFromExecFile();
    ASSERT_TRUE(remote);
    const std::optional<ScreenWindow> window = awaitRemoteListing("image.bin|");
    ASSERT_TRUE(window);
    // The list fills some time after its listing is logged (long under a sanitizer): the row is clicked until the
    // window shows it chosen, and only then the download button. The launcher's connecting window, which stays on
    // top, may have come up over the module's window: the module's window is raised first.
    ASSERT_TRUE(test::eventually([&] {
        rig_.raise(*window);
        rig_.click(window->area.topLeft() + kFirstRemoteRow);
        const std::optional<QImage> shown = rig_.awaitSettled(window->area);
        return shown && shownAsChosen(*shown, kFirstRemoteRow);
    })) << rig_.log().text();
    rig_.click(window->area.topLeft() + kDownloadButton);
    const fs::path partial = operatorHome_ / "Desktop" / "image.bin";
    ASSERT_TRUE(test::eventually([&] {
        std::error_code error;
        return fs::file_size(partial, error) > (256u << 10) && !error;
    })) << rig_.log().text();

    remote->kill();
    ASSERT_TRUE(rig_.awaitEnded("Tobrel")) << rig_.log().text();
    const std::string received = test::fileContents(partial);
    const std::string whole = test::fileContents(remoteFile);
    ASSERT_LT(received.size(), whole.size()) << "the download was cut";
    EXPECT_EQ(received, whole.substr(0, received.size())) << "the partial file is the remote file's beginning";
    EXPECT_EQ(rig_.runningPrograms("Lanmara").size(), 1u) << "the launcher stays logged in";
}

class ListeningFileTest : public FileModuleTest {
protected:
    ListeningFileTest() : FileModuleTest("file-listening") {}
};

TEST_F(ListeningFileTest, TheViewersButtonStartsTheModuleWhichTheRemotePcDialsInto) {
    test::writeRandomFile(remoteHome_ / "Desktop" / "notes.txt", 500, 2);
    const std::optional<ScreenWindow> session = startModuleSession(rig_, Path::Listening);
    ASSERT_TRUE(session);
    const std::optional<ScreenWindow> toolbar = awaitWindowOf(rig_, "Veskor", 677);
    ASSERT_TRUE(toolbar);
    // The toolbar's file transfer button, the second of its icon buttons.
    constexpr viewer::toolbar_layout::Place button = viewer::toolbar_layout::iconButton(1);
    rig_.click(toolbar->area.topLeft() + QPoint(button.x + button.width / 2, button.y + button.height / 2));

    // The module has its "/server" line from the viewer's pipe and listens; the viewer tells the agent (48).
    ASSERT_TRUE(rig_.log().awaitLine("Tobrel : OnReadFromServer : /server " + std::to_string(rig_.ports().file)))
        << rig_.log().text();
    const fs::path messages = rig_.recordFolder() / "agent-0.rec";
    ASSERT_TRUE(test::eventually([&] {
        std::ifstream record(messages);
        for (std::string line; std::getline(record, line);) {
            if (line.starts_with("6430")) {
                return true;
            }
        }
        return false;
    })) << "the agent was not told that the file module waits";
    const auto remote =
        startRemoteModule({"--connect", rig_.addresses().operatorPc + ":" + std::to_string(rig_.ports().file)});
    ASSERT_TRUE(awaitRemoteListing("notes.txt|"));
    EXPECT_EQ(rig_.runningPrograms("Tobrel").size(), 1u);
    rig_.screenshot("listed");
}

}  // namespace
}  // namespace rurovaz::integration
