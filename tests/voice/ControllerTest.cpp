/*
 * Drives SoundMainController without a window, a network or a real clock. A fake view records what
 * it is told, and the functions handed to the controller record roles and report lines and supply
 * a fixed time. Closing has two steps: a request only starts the view's timer, and the close
 * itself comes with onCloseTimer, which a test calls by hand. The fixture's records are shared by
 * reference, so they can be read after the controller has let its network go.
 */
#include "voice/engine/SoundMainController.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "voice/engine/WindowMessages.h"

namespace rurovaz::ambrix {
namespace {

// No timer runs behind startCloseTimer, so nothing closes until a test calls onCloseTimer. Clears
// are counted because an empty list alone would not tell a cleared log from an unused one.
class FakeView final : public SoundWindowView {
public:
    void appendLogLine(const std::string& line) override { lines.push_back(line); }
    void clearLog() override {
        lines.clear();
        ++clears;
    }
    void setShown(bool value) override { shown = value; }
    void startCloseTimer() override { ++timerStarts; }
    void quit() override { ++quits; }

    std::vector<std::string> lines;
    int clears = 0;
    int timerStarts = 0;
    int quits = 0;
    bool shown = false;
};

// A network thread that counts how often it was stopped (destroyed).
class CountedNetwork final : public Thread {
public:
    // The count lives in the fixture, since this object is already destroyed when a test reads it.
    explicit CountedNetwork(int& stops) : stops_(stops) {}
    ~CountedNetwork() override { ++stops_; }

protected:
    void run() override {}

private:
    int& stops_;
};

class SoundMainControllerTest : public ::testing::Test {
protected:
    SoundMainController makeController() {
        return SoundMainController(
            view_,
            [this](const StartupType& startup) {
                // Noted whenever a network is made, so an empty roles_ proves that none was
                // started.
                roles_.push_back(startup.connectionType());
                return std::make_unique<CountedNetwork>(stops_);
            },
            [] { return std::string("2026-12-15 04:30:00"); },
            [this](const std::string& line) { reports_.push_back(line); });
    }

    FakeView view_;
    std::vector<ConnectionType> roles_;
    std::vector<std::string> reports_;
    int stops_ = 0;
};

TEST_F(SoundMainControllerTest, StartsTheRoleOfTheCommandLine) {
    SoundMainController controller = makeController();
    controller.start(StartupType::parse("C P M D ABCDEFGHIJK 127.0.0.1 9"), true);
    EXPECT_EQ(roles_, std::vector<ConnectionType>{ConnectionType::Client});
    EXPECT_TRUE(view_.shown);
    EXPECT_EQ(view_.timerStarts, 0);
    // The view's lines carry the time, while the reports carry "SOUND : " instead and begin with
    // START.
    EXPECT_EQ(view_.lines, (std::vector<std::string>{"2026-12-15 04:30:00 : OS Version : Over Vista",
                                                     "2026-12-15 04:30:00 : ClientType"}));
    EXPECT_EQ(reports_, (std::vector<std::string>{"START", "SOUND : OS Version : Over Vista", "SOUND : ClientType"}));
}

TEST_F(SoundMainControllerTest, InvalidCommandLineClosesAtOnceWithoutNetwork) {
    SoundMainController controller = makeController();
    // The port at the end is missing. The same words followed by a 9 start a network in
    // TwoCloseRequestsCloseOnce.
    controller.start(StartupType::parse("S P M H ABCDEFGHIJK 0.0.0.0"), false);
    EXPECT_TRUE(roles_.empty());
    EXPECT_EQ(view_.timerStarts, 1);
    EXPECT_FALSE(view_.shown);
    EXPECT_EQ(view_.lines, std::vector<std::string>{"2026-12-15 04:30:00 : OS Version : Under Vista"});
}

TEST_F(SoundMainControllerTest, OnlyTheExactCloseTextCloses) {
    struct CopyDataCase {
        std::string data;
        bool closes;
    };
    // The text counts up to its first NUL, and what follows is ignored. Lengths are given for the
    // cases with a NUL because a std::string made from the bare literal would stop there: 11
    // letters and the NUL make 12, "junk" makes 16.
    const CopyDataCase cases[] = {
        {"close_sound", true},
        {std::string("close_sound\0", 12), true},
        {std::string("close_sound\0junk", 16), true},
        {"close_sound ", false},
        {"CLOSE_SOUND", false},
        {"close_soun", false},
        {"", false},
    };
    for (const CopyDataCase& c : cases) {
        // A fresh view and controller for each case keep the expected count at 0 or 1. The missing
        // network function is not needed, as start is not called.
        FakeView view;
        SoundMainController controller(
            view, nullptr, [] { return std::string(); }, [](const std::string&) {});
        controller.handleCopyData({reinterpret_cast<const uint8_t*>(c.data.data()), c.data.size()});
        EXPECT_EQ(view.timerStarts, c.closes ? 1 : 0) << c.data;
    }
}

TEST_F(SoundMainControllerTest, ClosedOrAbortedConnectionClosesAndLogTextsAreAdded) {
    SoundMainController controller = makeController();
    controller.handleMessage(plainMessage(kSocketClosedMessage));
    controller.handleMessage(plainMessage(kConnectionAbortMessage));
    // Requests are not merged at this stage: each one starts the timer. That only one close
    // follows is the concern of onCloseTimer.
    EXPECT_EQ(view_.timerStarts, 2);
    controller.handleMessage(logMessage("UnderVista : MicCapture : DefaultDevice : x"));
    EXPECT_EQ(view_.lines,
              std::vector<std::string>{"2026-12-15 04:30:00 : UnderVista : MicCapture : DefaultDevice : x"});
}

TEST_F(SoundMainControllerTest, TwoCloseRequestsCloseOnce) {
    SoundMainController controller = makeController();
    controller.start(StartupType::parse("S P M H ABCDEFGHIJK 0.0.0.0 9"), true);
    controller.handleCopyData({reinterpret_cast<const uint8_t*>("close_sound"), 11});
    controller.handleMessage(plainMessage(kSocketClosedMessage));
    controller.onCloseTimer();
    // The second timer must find the work done: the network is destroyed once, quit is called once
    // and the close is logged once.
    controller.onCloseTimer();
    EXPECT_TRUE(controller.isTerminating());
    EXPECT_EQ(stops_, 1);
    EXPECT_EQ(view_.quits, 1);
    EXPECT_EQ(std::count(reports_.begin(), reports_.end(), "SOUND : Close call"), 1);
}

TEST_F(SoundMainControllerTest, LogBoxStartsAgainAfter65536Lines) {
    SoundMainController controller = makeController();
    for (int i = 0; i < 65536; ++i) {
        controller.addLog("x");
    }
    EXPECT_EQ(view_.lines.size(), 65536u);
    EXPECT_EQ(view_.clears, 0);
    controller.addLog("x");
    EXPECT_EQ(view_.clears, 1);
    EXPECT_TRUE(view_.lines.empty());
    controller.addLog("y");
    EXPECT_EQ(view_.lines, std::vector<std::string>{"2026-12-15 04:30:00 : y"});
}

}  // namespace
}  // namespace rurovaz::ambrix
