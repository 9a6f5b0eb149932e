// The Alt+Tab capture on an X server of its own (Xvfb): the real capture library loaded by name from the
// programs' folder, keys pressed there with xdotool, the commands arriving at a frame window endpoint of this
// process. Also a folder without the library, a library without one of its entry points, and a grab that
// another program already holds.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/ipc/WindowEndpoint.h"
#include "platform/keyhook/AltTabGrab.h"
#include "platform/system/ProgramFolder.h"
#include "tests/support/Eventually.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"
#include "tests/support/VirtualDisplay.h"
#include "tests/viewer/PrivateRuntime.h"
#include "viewer/features/AltTabCapture.h"

namespace rurovaz::viewer::test {
namespace {

// Alt held through two Tabs, then let go: exact key names, one key event at a time.
const std::vector<std::string> kTwoTabs = {"keydown", "Alt_L", "keydown", "Tab", "keyup", "Tab",
                                           "keydown", "Tab",   "keyup",   "Tab", "keyup", "Alt_L"};
const std::vector<uint32_t> kTwoTabsCommands = {2036, 2038, 2037, 2038, 2039};

class AltTabCaptureTest : public ::testing::Test {
protected:
    // One X server for the suite, without a window manager: the grabs are the only ones on it.
    static void SetUpTestSuite() {
        display = new rurovaz::test::VirtualDisplay();
        setenv("DISPLAY", display->name().c_str(), 1);
    }
    static void TearDownTestSuite() {
        delete display;
        display = nullptr;
    }

    void press(const std::vector<std::string>& keys) { display->runTool("xdotool", keys); }

    bool received(const std::vector<uint32_t>& expected) {
        return rurovaz::test::eventually([&] { return frame.commands().size() >= expected.size(); }) &&
               frame.commands() == expected;
    }

    static inline rurovaz::test::VirtualDisplay* display = nullptr;
    PrivateRuntime runtime;
    CommandRecorder frame;
    rurovaz::test::LogCapture log;
};

TEST_F(AltTabCaptureTest, ReportsAltTabToTheFrameWindowInOrder) {
    platform::WindowEndpoint endpoint("QORA_Viewer", "viewer", frame);
    AltTabCapture capture(platform::programFolder().string());
    ASSERT_TRUE(capture.available());
    capture.install(0);
    ASSERT_TRUE(capture.installed());
    press(kTwoTabs);
    EXPECT_TRUE(received(kTwoTabsCommands)) << ::testing::PrintToString(frame.commands());
    capture.uninstall();
    EXPECT_FALSE(capture.installed());
}

TEST_F(AltTabCaptureTest, GivenAWindowItGrabsOnThatWindowsScreen) {
    // A window the display surely has: its root, as xwininfo names it ("Window id: 0x... (the root window)").
    const std::string info = display->runTool("xwininfo", {"-root"});
    const size_t at = info.find("Window id: ");
    ASSERT_NE(at, std::string::npos) << info;
    const uintptr_t root = std::stoul(info.substr(at + 11), nullptr, 16);
    platform::WindowEndpoint endpoint("QORA_Viewer", "viewer", frame);
    AltTabCapture capture(platform::programFolder().string());
    capture.install(root);
    ASSERT_TRUE(capture.installed());
    press({"keydown", "Alt_R", "keydown", "Tab", "keyup", "Tab", "keyup", "Alt_R"});
    EXPECT_TRUE(received({2036, 2038, 2039})) << ::testing::PrintToString(frame.commands());
}

TEST_F(AltTabCaptureTest, UninstallReleasesTheGrabForOthers) {
    platform::WindowEndpoint endpoint("QORA_Viewer", "viewer", frame);
    {
        AltTabCapture capture(platform::programFolder().string());
        capture.install(0);
        ASSERT_TRUE(capture.installed());
        capture.uninstall();
    }
    // Another client may take Alt+Tab only once the library let it go; it then gets the keys, the frame nothing.
    std::vector<uint32_t> elsewhere;
    std::mutex lock;
    platform::AltTabGrab other(0, [&](uint32_t command) {
        std::lock_guard guard(lock);
        elsewhere.push_back(command);
    });
    press(kTwoTabs);
    EXPECT_TRUE(rurovaz::test::eventually([&] {
        std::lock_guard guard(lock);
        return elsewhere == kTwoTabsCommands;
    }));
    EXPECT_TRUE(frame.commands().empty());
}

TEST_F(AltTabCaptureTest, AGrabHeldByAnotherProgramLeavesItUninstalled) {
    platform::WindowEndpoint endpoint("QORA_Viewer", "viewer", frame);
    platform::AltTabGrab other(0, [](uint32_t) {});
    AltTabCapture capture(platform::programFolder().string());
    capture.install(0);
    EXPECT_FALSE(capture.installed());
    EXPECT_TRUE(log.contains("Alt+Tab capture not installed"));
}

TEST_F(AltTabCaptureTest, WithoutAFrameWindowItStaysUninstalled) {
    AltTabCapture capture(platform::programFolder().string());
    ASSERT_TRUE(capture.available());
    capture.install(0);
    EXPECT_FALSE(capture.installed());
}

TEST_F(AltTabCaptureTest, AMissingLibraryLeavesItWithoutEffect) {
    rurovaz::test::TempDir empty;
    AltTabCapture capture(empty.path().string());
    EXPECT_FALSE(capture.available());
    EXPECT_TRUE(log.contains("libTavrilet.so"));
    capture.install(0);
    EXPECT_FALSE(capture.installed());
    capture.uninstall();
}

TEST_F(AltTabCaptureTest, AMissingExportLeavesItWithoutEffect) {
    AltTabCapture capture(HALF_HOOK_FOLDER);
    EXPECT_FALSE(capture.available());
    EXPECT_TRUE(log.contains("UninstallKeyboardHook"));
    platform::WindowEndpoint endpoint("QORA_Viewer", "viewer", frame);
    capture.install(0);
    EXPECT_FALSE(capture.installed());
}

TEST_F(AltTabCaptureTest, AGrabOnAWindowThatIsNotThereIsAnError) {
    EXPECT_THROW(platform::AltTabGrab(0x7ffffff, [](uint32_t) {}), platform::KeyHookError);
}

}  // namespace
}  // namespace rurovaz::viewer::test
