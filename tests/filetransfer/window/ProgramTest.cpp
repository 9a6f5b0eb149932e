#include <gtest/gtest.h>

#include <filesystem>

#include "common/contracts/WindowNames.h"
#include "platform/ipc/WindowTarget.h"
#include "tests/filetransfer/CliServer.h"
#include "tests/support/Eventually.h"

namespace rurovaz::tobrel::test {
namespace {

class TobrelProgram : public ProgramFolders, public ::testing::Test {
protected:
    TobrelProgram() {
        const std::filesystem::path runtime = folder_.path() / "runtime";
        std::filesystem::create_directories(runtime);
        std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    }

    rurovaz::test::ChildOptions options(std::vector<std::string> arguments) const {
        rurovaz::test::ChildOptions options;
        options.arguments = std::move(arguments);
        options.environment = {{"QT_QPA_PLATFORM", "offscreen"}, {"DBUS_SESSION_BUS_ADDRESS", "disabled:"}};
        options.outputFile = folder_.path() / "tobrel.out";
        options.errorsWithOutput = true;
        return options;
    }
};

// A direct client: its window is found by class with the padded ID in its title
// and takes the viewer's full-screen notice.
TEST_F(TobrelProgram, DirectClientRegistersItsWindowWithThePaddedId) {
    CliServer server({});
    rurovaz::test::ChildProcess tobrel("Tobrel", options({"abc", server.address()}));
    std::optional<platform::WindowInfo> window;
    ASSERT_TRUE(rurovaz::test::eventually([&] {
        window = platform::findWindowByClass(window_name::kFileModuleClass);
        return window.has_value();
    }));
    EXPECT_EQ(window->title, "파일 전송 - abc@@@@@@@@");
    EXPECT_EQ(window->pid, tobrel.pid());
    platform::WindowTarget target(*window);
    EXPECT_NO_THROW(target.userMessage(6024, 1, platform::Delivery::Send));
    EXPECT_NO_THROW(target.userMessage(6024, 0, platform::Delivery::Send));
}

// The peer going ends the module, also when it goes while the window's first
// warning (a local folder it cannot read) still waits for the operator.
TEST_F(TobrelProgram, EndsWhenItsPeerGoes) {
    CliServer server({});
    rurovaz::test::ChildProcess tobrel("Tobrel", options({"abc", server.address()}));
    ASSERT_TRUE(rurovaz::test::eventually(
        [] { return platform::findWindowByClass(window_name::kFileModuleClass).has_value(); }));
    server.kill();
    EXPECT_EQ(tobrel.waitExit(), 0) << rurovaz::test::fileContents(folder_.path() / "tobrel.out");
}

// A single word that names no pipe of a viewer: nothing to connect to, no window.
TEST_F(TobrelProgram, AnArgumentThatIsNoCommandLineAndNoPipeEndsSilently) {
    rurovaz::test::ChildProcess tobrel("Tobrel", options({"no-such-pipe"}));
    EXPECT_EQ(tobrel.waitExit(), 0);
    EXPECT_FALSE(platform::findWindowByClass(window_name::kFileModuleClass));
}

}  // namespace
}  // namespace rurovaz::tobrel::test
