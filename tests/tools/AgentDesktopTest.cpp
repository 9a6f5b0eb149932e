// agent-sim serving a real desktop: an Xvfb display with a window manager and
// an xterm. A viewer session (the viewer's own session code) types into the
// xterm and drags it by its title bar; the display's own pixels show the text
// and the move, and the picture the viewer received is the display's.

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <atomic>
#include <optional>

#include "common/settings/ServiceSettings.h"
#include "platform/system/ProgramFolder.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Eventually.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"
#include "tests/support/VirtualDisplay.h"
#include "tools/agent-sim/InputRecord.h"
#include "viewer/core/SessionFeatures.h"
#include "viewer/core/ViewerMessages.h"
#include "viewer/core/ViewerSession.h"

namespace rurovaz::test {
namespace {

using agentsim::InputEvent;

// The xterm's colours: found in the screen's pixels, they mark its text area and its text.
const QRgb kTerminalBackground = qRgb(0x20, 0x30, 0x60);
const QRgb kTerminalText = qRgb(0xF0, 0xE0, 0x40);
const char* const kTerminalTitle = "agent-desktop-terminal";

struct Box {
    int left = 0;
    int top = 0;
    int right = -1;  // inclusive
    int bottom = -1;

    bool empty() const { return right < left; }
};

// Where the pixels of one colour lie on the screen.
Box boxOf(const QImage& screen, QRgb colour) {
    Box box{screen.width(), screen.height(), -1, -1};
    for (int y = 0; y < screen.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(screen.constScanLine(y));
        for (int x = 0; x < screen.width(); ++x) {
            if ((line[x] & 0xFFFFFF) == (colour & 0xFFFFFF)) {
                box = Box{std::min(box.left, x), std::min(box.top, y), std::max(box.right, x), std::max(box.bottom, y)};
            }
        }
    }
    return box;
}

// The first rows of the text lines inside `area`: a row with text after one without.
std::vector<int> lineStarts(const QImage& screen, const Box& area) {
    std::vector<int> starts;
    bool previousHadText = false;
    for (int y = area.top; y <= area.bottom; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(screen.constScanLine(y));
        bool hasText = false;
        for (int x = area.left; x <= area.right && !hasText; ++x) {
            hasText = (line[x] & 0xFFFFFF) == (kTerminalText & 0xFFFFFF);
        }
        if (hasText && !previousHadText) {
            starts.push_back(y);
        }
        previousHadText = hasText;
    }
    return starts;
}

bool sameRows(const QImage& screen, const Box& area, int firstTop, int secondTop, int rows) {
    for (int i = 0; i < rows; ++i) {
        const auto* a = reinterpret_cast<const QRgb*>(screen.constScanLine(firstTop + i));
        const auto* b = reinterpret_cast<const QRgb*>(screen.constScanLine(secondTop + i));
        if (!std::equal(a + area.left, a + area.right + 1, b + area.left)) {
            return false;
        }
    }
    return true;
}

std::vector<uint8_t> keyEvent(const InputEvent& key) {
    return {4,
            static_cast<uint8_t>(key.down ? 1 : 0),
            0,
            0,
            static_cast<uint8_t>(key.keysym >> 24),
            static_cast<uint8_t>(key.keysym >> 16),
            static_cast<uint8_t>(key.keysym >> 8),
            static_cast<uint8_t>(key.keysym)};
}

std::vector<uint8_t> pointerEvent(const InputEvent& pointer) {
    return {5,
            pointer.mask,
            static_cast<uint8_t>(pointer.x >> 8),
            static_cast<uint8_t>(pointer.x),
            static_cast<uint8_t>(pointer.y >> 8),
            static_cast<uint8_t>(pointer.y)};
}

// The session window's part in the update cycle: every drawn update is answered
// with the next request, as the window does once it has painted.
class RequestingWindow : public WindowSink {
public:
    void attach(viewer::ViewerSession& session) { session_ = &session; }

    void post(WindowMessage message) override {
        if (message.id == viewer::message::kInvalidate && session_ != nullptr) {
            updates_.fetch_add(1);
            session_.load()->rfb().onUpdateDone();
        }
    }
    int64_t send(WindowMessage) override { return 0; }

    int updates() const { return updates_.load(); }

private:
    std::atomic<viewer::ViewerSession*> session_{nullptr};
    std::atomic<int> updates_{0};
};

class AgentDesktopTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A line printed by the program, then whatever is typed, echoed by the terminal and again by cat.
        terminal_ = std::make_unique<ChildProcess>(
            "/usr/bin/xterm", ChildOptions{.arguments = {"-geometry", "30x8+40+60", "-bg", "#203060", "-fg", "#f0e040",
                                                         "-cr", "#f0e040", "+sb", "-T", kTerminalTitle, "-e", "sh",
                                                         "-c", "printf 'Rurovaz: 2!\\n'; exec cat"},
                                           .environment = display_.environment(),
                                           .outputFile = folder_.path() / "xterm.out",
                                           .errorsWithOutput = true});
        const bool shown = eventually([&] {
            const QImage screen = display_.grab();
            const Box box = boxOf(screen, kTerminalBackground);
            return !box.empty() && !lineStarts(screen, box).empty() && titleBarShown(screen, box);
        });
        saveScreenshot("agent-desktop-start");
        ASSERT_TRUE(shown) << "the xterm never showed its first line in a window with a title bar; xterm said: "
                           << fileContents(folder_.path() / "xterm.out");

        agent_ = std::make_unique<ChildProcess>(
            "agent-sim", ChildOptions{.arguments = {"--display", display_.name(), "--listen", "0", "--input-record",
                                                    (folder_.path() / "input.rec").string()},
                                      .outputFile = folder_.path() / "agent.out",
                                      .errorsWithOutput = true});
        std::string port;
        ASSERT_TRUE(eventually([&] {
            const std::string out = fileContents(folder_.path() / "agent.out");
            const size_t at = out.find("listening on ");
            const size_t end = at == std::string::npos ? at : out.find('\n', at);
            if (end != std::string::npos) {
                port = out.substr(at + 13, end - at - 13);
            }
            return !port.empty();
        })) << fileContents(folder_.path() / "agent.out");

        viewer::SessionConfig config;
        config.mode = viewer::ConnectionMode::Direct;
        config.computerName = "PC-7";
        config.paddedId = "ab12@@@@@@@";
        config.startDelay = std::chrono::milliseconds(0);
        session_ = std::make_unique<viewer::ViewerSession>(
            config, settings_.cipher,
            viewer::ViewerSession::Links{launcher_, nullptr, features_, window_, Clock::system()});
        window_.attach(*session_);
        session_->connect("127.0.0.1", static_cast<uint16_t>(std::stoi(port)), settings_.markers);
        session_->resume();
        ASSERT_TRUE(eventually([&] { return window_.updates() > 0; })) << fileContents(folder_.path() / "agent.out");
    }

    void TearDown() override {
        session_.reset();
        if (agent_) {
            EXPECT_EQ(agent_->waitExit(), 0) << fileContents(folder_.path() / "agent.out");
        }
    }

    // The window manager's title bar is light, the screen around it black.
    static bool titleBarShown(const QImage& screen, const Box& text) {
        return text.top >= 10 && qGray(screen.pixel(text.left + 40, text.top - 8)) > 100;
    }

    // The name of the window with the keyboard focus, as the display itself says.
    std::string focusedWindow() { return display_.runTool("xdotool", {"getwindowfocus", "getwindowname"}); }

    // A click into the terminal's text, as a person does before typing; true once it has the focus.
    bool focusTerminal() {
        const Box text = boxOf(display_.grab(), kTerminalBackground);
        const auto x = static_cast<uint16_t>((text.left + text.right) / 2);
        const auto y = static_cast<uint16_t>((text.top + text.bottom) / 2);
        send(InputEvent::pointer(0, x, y));
        send(InputEvent::pointer(1, x, y));
        send(InputEvent::pointer(0, x, y));
        return eventually([&] { return focusedWindow() == std::string(kTerminalTitle) + "\n"; });
    }

    void send(const InputEvent& event) {
        sent_.push_back(event);
        session_->connection().send(event.kind == InputEvent::Kind::Key ? keyEvent(event) : pointerEvent(event));
    }

    void type(uint32_t keysym) {
        send(InputEvent::key(true, keysym));
        send(InputEvent::key(false, keysym));
    }

    void shifted(uint32_t keysym) {
        send(InputEvent::key(true, 0xFFE1));
        type(keysym);
        send(InputEvent::key(false, 0xFFE1));
    }

    std::string agentReport() {
        return "agent-sim said: " + fileContents(folder_.path() / "agent.out") +
               "\ninput record: " + fileContents(folder_.path() / "input.rec") + "\n";
    }

    // Every pixel the viewer holds is the screen's pixel in 5-6-5.
    bool viewerShowsTheScreen(const QImage& screen) {
        viewer::Framebuffer& shown = session_->framebuffer();
        AutoLock guard(shown.lock());
        if (shown.width() != screen.width() || shown.height() != screen.height()) {
            return false;
        }
        for (int y = 0; y < screen.height(); ++y) {
            const uint8_t* bgrx = shown.row(y);
            const auto* line = reinterpret_cast<const QRgb*>(screen.constScanLine(y));
            for (int x = 0; x < screen.width(); ++x, bgrx += 4) {
                const bool same = (bgrx[2] >> 3) == (qRed(line[x]) >> 3) && (bgrx[1] >> 2) == (qGreen(line[x]) >> 2) &&
                                  (bgrx[0] >> 3) == (qBlue(line[x]) >> 3);
                if (!same) {
                    return false;
                }
            }
        }
        return true;
    }

    void saveScreenshot(const std::string& name) {
        if (const char* folder = std::getenv("RUROVAZ_SCREENSHOT_DIR")) {
            display_.saveScreenshot(std::filesystem::path(folder) / (name + ".png"));
        }
    }

    VirtualDisplay display_{VirtualDisplayOptions{.width = 640, .height = 400, .windowManager = true}};
    TempDir folder_;
    LogCapture log_;
    ServiceSettings settings_ = ServiceSettings::load(ServiceSettings::locate(platform::programFolder()));
    viewer::LoggingFeatures features_;
    class : public viewer::LauncherEvents {
        void notify(uint32_t) override {}
    } launcher_;
    RequestingWindow window_;
    std::unique_ptr<ChildProcess> terminal_;
    std::unique_ptr<ChildProcess> agent_;
    std::unique_ptr<viewer::ViewerSession> session_;
    std::vector<InputEvent> sent_;
};

TEST_F(AgentDesktopTest, TypedTextAppearsInTheTerminal) {
    ASSERT_TRUE(focusTerminal()) << "focus on: " << focusedWindow();
    // "Rurovaz: 2!" as the viewer sends it: Shift held around the capitals and the
    // shifted signs, except the colon, sent alone (the agent adds Shift itself).
    shifted('R');
    for (char c : std::string("urovaz")) {
        type(static_cast<uint8_t>(c));
    }
    type(':');
    type(' ');
    type('2');
    shifted('!');
    type(0xFF0D);  // Return

    // The line typed (echoed by the terminal) is the printed one pixel for pixel; cat's copy of it below shows
    // that Return went through.
    QImage screen;
    const bool typed = eventually([&] {
        screen = display_.grab();
        const Box text = boxOf(screen, kTerminalBackground);
        const std::vector<int> starts = lineStarts(screen, text);
        return starts.size() >= 3 && sameRows(screen, text, starts[0], starts[1], starts[1] - starts[0]);
    });
    saveScreenshot("agent-desktop-typed");
    ASSERT_TRUE(typed) << "the typed line never matched the printed one; " << agentReport();
    EXPECT_TRUE(eventually([&] { return agentsim::readInputRecord(folder_.path() / "input.rec") == sent_; }));
    EXPECT_TRUE(eventually([&] { return viewerShowsTheScreen(display_.grab()); }))
        << "the viewer's picture differs from the display";
}

TEST_F(AgentDesktopTest, DraggingTheTitleBarMovesTheWindow) {
    const Box before = boxOf(display_.grab(), kTerminalBackground);
    ASSERT_FALSE(before.empty());
    // Just above the text area: the title bar the window manager put there.
    const auto x = static_cast<uint16_t>(before.left + 40);
    const auto y = static_cast<uint16_t>(before.top - 8);
    send(InputEvent::pointer(0, x, y));
    send(InputEvent::pointer(1, x, y));
    for (int step = 1; step <= 6; ++step) {
        send(InputEvent::pointer(1, static_cast<uint16_t>(x + step * 20), static_cast<uint16_t>(y + step * 15)));
    }
    // The window manager may take the first motions of a quick drag as its start and place the window only
    // on a later one: the hand keeps moving by a pixel until the window is there, then the button is let go.
    const auto targetX = static_cast<uint16_t>(x + 120);
    const auto targetY = static_cast<uint16_t>(y + 90);
    Box after;
    const auto arrived = [&](int slack) {
        after = boxOf(display_.grab(), kTerminalBackground);
        return after.left == before.left + 120 && after.top >= before.top + 90 && after.top <= before.top + 90 + slack;
    };
    int wiggle = 0;
    bool followed = eventually([&] {
        send(InputEvent::pointer(1, targetX, static_cast<uint16_t>(targetY + (++wiggle % 2))));
        return arrived(1);
    });
    send(InputEvent::pointer(1, targetX, targetY));
    followed = followed && eventually([&] { return arrived(0); });
    saveScreenshot("agent-desktop-dragged");
    ASSERT_TRUE(followed) << agentReport() << "the window is at " << after.left << "," << after.top << ", was at "
                          << before.left << "," << before.top;
    send(InputEvent::pointer(0, targetX, targetY));
    EXPECT_TRUE(eventually([&] { return agentsim::readInputRecord(folder_.path() / "input.rec") == sent_; }));
    EXPECT_TRUE(arrived(0)) << "the window is at " << after.left << "," << after.top;
    EXPECT_EQ(after.right - after.left, before.right - before.left);
    EXPECT_TRUE(eventually([&] { return viewerShowsTheScreen(display_.grab()); }))
        << "the viewer's picture differs from the display";
}

}  // namespace
}  // namespace rurovaz::test
