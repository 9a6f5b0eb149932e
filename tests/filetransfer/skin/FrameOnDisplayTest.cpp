// The skin's frame on a real X server with a window manager: the caption moves the window and
// the corner resizes it through the window system's own move and resize.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <sstream>

#include <QRect>

#include "platform/system/ProgramFolder.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Eventually.h"
#include "tests/support/TempDir.h"
#include "tests/support/VirtualDisplay.h"

namespace rurovaz::tobrel {
namespace {

using rurovaz::test::ChildOptions;
using rurovaz::test::ChildProcess;

class FrameOnDisplayTest : public ::testing::Test {
protected:
    FrameOnDisplayTest() : display_({.width = 1600, .height = 1200, .windowManager = true}) {}

    // Starts the window once the window manager runs (a window mapped before it is never managed).
    void startHost() {
        ASSERT_TRUE(rurovaz::test::eventually([&] {
            return x11Tool("/usr/bin/xprop", {"-root", "_NET_SUPPORTING_WM_CHECK"}).find("window id") !=
                   std::string::npos;
        }));
        host_ = std::make_unique<ChildProcess>("tobrel_skin_host", hostOptions());
        host_->readUntil("shown");
        windowId_ = host_->readLine();
    }

    ChildOptions hostOptions() const {
        ChildOptions options = ChildOptions::piped({(platform::programFolder() / "TobrelE.jar").string()});
        options.environment = display_.environment();
        options.environment["QT_QPA_PLATFORM"] = "xcb";
        options.environment["DBUS_SESSION_BUS_ADDRESS"] = "disabled:";
        return options;
    }

    QRect geometry() {
        host_->writeLine("geometry");
        std::istringstream numbers(host_->readLine());
        int x = 0, y = 0, width = 0, height = 0;
        numbers >> x >> y >> width >> height;
        return {x, y, width, height};
    }

    // Runs an X tool on the display; its output.
    std::string x11Tool(const char* program, std::vector<std::string> arguments) {
        const std::filesystem::path output = folder_.path() / "tool.out";
        ChildProcess tool(program, ChildOptions{.arguments = std::move(arguments),
                                                .environment = display_.environment(),
                                                .outputFile = output});
        EXPECT_EQ(tool.waitExit(), 0);
        return rurovaz::test::fileContents(output);
    }

    std::string xdotool(std::vector<std::string> arguments) {
        return x11Tool("/usr/bin/xdotool", std::move(arguments));
    }

    // The window's geometry as the X server has it now (it follows a window manager's move or
    // resize at once; Qt hears of it when the window manager is done).
    QRect serverGeometry() {
        std::map<std::string, int> values;
        std::istringstream lines(xdotool({"getwindowgeometry", "--shell", windowId_}));
        for (std::string line; std::getline(lines, line);) {
            const size_t equals = line.find('=');
            if (equals != std::string::npos) values[line.substr(0, equals)] = std::atoi(line.c_str() + equals + 1);
        }
        return {values["X"], values["Y"], values["WIDTH"], values["HEIGHT"]};
    }

    // Presses the left button at one point of the screen and moves the pointer to another until the
    // window has the expected geometry (the window manager takes over the pointer some time after the
    // press, so the pointer keeps arriving at the target until it follows), then lets go.
    bool drag(QPoint from, QPoint to, const QRect& expected) {
        const auto point = [](QPoint p) {
            return std::vector<std::string>{std::to_string(p.x()), std::to_string(p.y())};
        };
        const auto moveTo = [&](QPoint p) {
            std::vector<std::string> arguments = point(p);
            arguments.insert(arguments.begin(), "mousemove");
            xdotool(arguments);
        };
        moveTo(from);
        xdotool({"mousedown", "1"});
        const bool followed = rurovaz::test::eventually([&] {
            moveTo(to - QPoint(1, 1));
            moveTo(to);
            last_ = serverGeometry();
            return last_ == expected;
        });
        xdotool({"mouseup", "1"});
        return followed && rurovaz::test::eventually([&] { return geometry() == expected; });
    }

    QRect last_;
    std::string windowId_;
    rurovaz::test::TempDir folder_;
    rurovaz::test::VirtualDisplay display_;
    std::unique_ptr<ChildProcess> host_;
};

TEST_F(FrameOnDisplayTest, CaptionMovesAndCornerResizesTheWindow) {
    ASSERT_NO_FATAL_FAILURE(startHost());
    QRect start;
    ASSERT_TRUE(rurovaz::test::eventually([&] {
        start = geometry();
        return start.width() == 920 && start.height() == 680;
    }));
    // The window manager has taken the window in: it now answers a move.
    ASSERT_TRUE(rurovaz::test::eventually([&] {
        return x11Tool("/usr/bin/xprop", {"-id", windowId_, "WM_STATE"}).find("Normal") != std::string::npos;
    }));

    const QRect moved = start.translated(120, 80);
    EXPECT_TRUE(drag(start.topLeft() + QPoint(300, 20), start.topLeft() + QPoint(420, 100), moved))
        << last_.x() << "," << last_.y() << " from " << start.x() << "," << start.y();

    const QRect resized(moved.topLeft(), moved.size() + QSize(100, 60));
    EXPECT_TRUE(drag(moved.bottomRight() - QPoint(2, 2), moved.bottomRight() + QPoint(98, 58), resized))
        << last_.width() << "x" << last_.height();
    EXPECT_EQ(geometry(), resized);
}

}  // namespace
}  // namespace rurovaz::tobrel
