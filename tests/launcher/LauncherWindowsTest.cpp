// The connecting window and the process list window of the launcher.
#include <QComboBox>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTreeWidget>

#include "common/contracts/LauncherEventCodes.h"
#include "common/contracts/LauncherPipe.h"
#include "launcher/ui/LauncherTexts.h"
#include "platform/ipc/NamedPipe.h"
#include "tests/launcher/ShellFixture.h"

namespace rurovaz::test {
namespace {

namespace event = launcher_event;
namespace text = launcher::text;
using launcher::ConnectingWindow;

// The members are built from top to bottom and destroyed in reverse. The window comes last because
// it refers to the pictures, the clock and the counter, which must all outlive it.
class ConnectingWindowTest : public ::testing::Test {
protected:
    // First of the members: the pictures below need the application.
    struct Application {
        Application() { ensureApplication(); }
    } application_;
    TempDir folder_;
    // The folder is empty, so the pictures must load without any file being there.
    launcher::LauncherArt art_ = launcher::LauncherArt::load(folder_.path());
    ManualClock clock_;
    std::atomic<int> operatorCloses_{0};
    ConnectingWindow window_{art_, clock_, [this] { ++operatorCloses_; }};
};

TEST_F(ConnectingWindowTest, IsTopMostTitledAndTwiceItsBackground) {
    EXPECT_EQ(window_.windowTitle().toStdString(), text::k400Connecting);
    EXPECT_TRUE(window_.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(window_.size(), art_.connectingBackground.size() * 2);
}

// Thirteen ticks go one past the first wrap of the longest counter. The sweep runs modulo 12 and
// the dots modulo 5, so after tick 12 they stand at 0 and 2. The frame follows the sweep up to 7,
// holds there while the sweep goes on to 11, and returns to 0 with it.
TEST_F(ConnectingWindowTest, AnimationCountersWrapAtTwelveAndFive) {
    std::vector<int> sweeps;
    std::vector<int> dots;
    std::vector<int> frames;
    for (int tick = 0; tick < 13; ++tick) {
        window_.advanceAnimation();
        sweeps.push_back(window_.sweepStep());
        dots.push_back(window_.dotStep());
        frames.push_back(window_.frameIndex());
    }
    EXPECT_EQ(sweeps, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 0, 1}));
    EXPECT_EQ(dots, (std::vector<int>{1, 2, 3, 4, 0, 1, 2, 3, 4, 0, 1, 2, 3}));
    EXPECT_EQ(frames, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 7, 7, 7, 7, 0, 1}));
}

// An operator's close does not hide the window. It starts a three-second wait on the clock, and
// the callback runs when that is over.
TEST_F(ConnectingWindowTest, OperatorCloseWaitsThreeSecondsWithoutFreezingThenReports) {
    window_.show();
    window_.close();
    EXPECT_TRUE(window_.isClosing());
    EXPECT_TRUE(window_.isVisible());
    // The wait must be registered before time is advanced, or the milliseconds below might not
    // count towards it.
    ASSERT_TRUE(clock_.awaitWaiters(1));
    clock_.advance(std::chrono::milliseconds(2999));
    // The window still handles its events while it waits.
    const int before = window_.sweepStep();
    window_.advanceAnimation();
    EXPECT_NE(window_.sweepStep(), before);
    EXPECT_EQ(operatorCloses_.load(), 0);
    // If this request started the delay again, the single millisecond below would not be enough
    // and the report would never come. 2999 + 1 makes exactly the 3000 ms of the first request.
    window_.close();  // a second close request is ignored
    clock_.advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(processUntil([&] { return operatorCloses_.load() == 1; }));
    EXPECT_FALSE(window_.isClosedByProgram());
}

// closeByProgram takes effect at once and returns true for the call that closed the window, false
// for a later one. A close() after it must neither start the delay, hence no waiter on the clock,
// nor report an operator's close.
TEST_F(ConnectingWindowTest, ProgramCloseIsMarkedSilentAndOnlyTheFirstCounts) {
    window_.show();
    EXPECT_TRUE(window_.closeByProgram());
    EXPECT_TRUE(window_.isClosedByProgram());
    EXPECT_FALSE(window_.isVisible());
    EXPECT_FALSE(window_.closeByProgram());
    window_.close();
    EXPECT_EQ(clock_.waiterCount(), 0);
    EXPECT_EQ(operatorCloses_.load(), 0);
}

TEST_F(ShellTest, OperatorClosingTheConnectingWindowEndsTheViewerAndReturnsToTheLogIn) {
    startServers();
    auto shell = makeShell();
    logInAccepted(*shell);
    shell->connectingWindow()->close();
    // close() has only begun the delay, so the shell still owns the window. Advancing the
    // fixture's clock by the full delay lets it go.
    EXPECT_NE(shell->connectingWindow(), nullptr);  // still shown while it waits
    time_.advance(ConnectingWindow::kOperatorCloseDelay);
    // The viewer is ended on the engine's thread; the log-in ends once it has gone.
    ASSERT_TRUE(processUntil([&] {
        // The window thread and the engine thread finish in no fixed order, so the wait covers all
        // three results: the window shown, the viewer ended, the fields enabled.
        return shell->loginWindow().isVisible() && !programs_.terminated().empty() &&
               shell->loginWindow().idBox()->isEnabled();
    }));
    EXPECT_EQ(shell->connectingWindow(), nullptr);
    // The viewer program is ended by name even though this test never had one started.
    EXPECT_EQ(programs_.terminated(), std::vector<std::string>{"Veskor.exe"});
    EXPECT_TRUE(log_.contains("연결중 윈도우를 유저가 닫았다."));
    expectIdle(*shell);
}

// The operator closes the connecting window after the viewer was started but
// before it checked in: the engine waits for the check-in while the window
// thread goes on handling events.
class ClosingBeforeCheckInTest : public ShellTest {
protected:
    // Brings the launcher to the point where the engine waits for a viewer that was started but
    // has not reported. A failed assertion in here makes the framework skip the test body, so the
    // tests can rely on that state.
    void SetUp() override {
        startServers();
        shell_ = makeShell();
        logInAccepted(*shell_);
        CommandBuffer relay(664);
        ASSERT_TRUE(main_->sendToNewestLoggedIn(relay.append("CMD", "ExecRelay")));
        // Closing earlier would miss the case: without a started viewer the engine has no check-in
        // to wait for.
        ASSERT_TRUE(processUntil([&] { return shell_->connection()->isViewerStarted(); }));
        shell_->connectingWindow()->close();
        time_.advance(ConnectingWindow::kOperatorCloseDelay);
        // Event 1041 has been handled and the window thread is free again.
        ASSERT_TRUE(processUntil([&] { return shell_->connectingWindow() == nullptr; }));
        // The window can be gone before the engine has taken up the event. The log line shows that
        // it has, so the tests do not begin too early.
        ASSERT_TRUE(processUntil([&] { return log_.contains("연결중 윈도우를 유저가 닫았다."); }));
    }
    // Destroys the shell while the simulators and recorders of ShellTest, which it works with, are
    // still in place.
    void TearDown() override { shell_.reset(); }

    std::unique_ptr<launcher::LauncherShell> shell_;
};

TEST_F(ClosingBeforeCheckInTest, ViewerIsEndedOnceItChecksInWhileTheWindowsGoOn) {
    launcher::LoginWindow& window = shell_->loginWindow();
    EXPECT_TRUE(window.isVisible());
    EXPECT_NE(window.stopButton()->state(), launcher::ImageButton::State::Hidden);
    // The window thread answers while the engine still waits for the viewer.
    bool handled = false;
    // A queued call runs from the event loop of the window's thread, so it is carried out only if
    // that thread is free. If the shell blocked while waiting for the viewer, the flag would stay
    // false.
    QMetaObject::invokeMethod(
        &window, [&] { handled = true; }, Qt::QueuedConnection);
    ASSERT_TRUE(processUntil([&] { return handled; }));
    // Nothing has been ended yet and the log-in still stands: the engine is holding back until the
    // viewer reports.
    EXPECT_TRUE(programs_.terminated().empty());
    EXPECT_TRUE(shell_->connection()->isLoggedIn());

    platform::PipeClient viewer(launcher_pipe::pipeName(shell_->connection()->pipeId()));
    const std::string checkIn = "checkClient:operator@@@";
    // One byte more than the text is written, so that its closing zero goes through the pipe too.
    viewer.write(checkIn.c_str(), checkIn.size() + 1);
    ASSERT_TRUE(processUntil([&] { return !programs_.terminated().empty() && window.idBox()->isEnabled(); }));
    EXPECT_EQ(programs_.terminated(), std::vector<std::string>{"Veskor.exe"});
    expectIdle(*shell_);
}

TEST_F(ClosingBeforeCheckInTest, StopWhileTheEngineWaitsEndsTheWaitAndTheViewer) {
    EXPECT_TRUE(programs_.terminated().empty());
    // The stop event is handed to the shell directly, without a click on the button. It must break
    // off the engine's wait, since in this test no viewer ever checks in.
    shell_->handleEvent(launcher::LoginWindow::kStop);
    ASSERT_TRUE(processUntil([&] { return !programs_.terminated().empty(); }));
    EXPECT_EQ(programs_.terminated(), std::vector<std::string>{"Veskor.exe"});
    EXPECT_FALSE(shell_->connection()->isLoggedIn());
    expectIdle(*shell_);
}

class ProcessListTest : public ShellTest {
protected:
    void SetUp() override {
        startServers();
        shell_ = makeShell();
        logInAccepted(*shell_);
    }
    void TearDown() override { shell_.reset(); }

    // Sends a process list as the remote side would: {"a.exe", "b.exe"} becomes count=2, p0=a.exe,
    // p1=b.exe. A failed assertion here leaves only this helper, so the calling test goes on.
    void pushList(const std::vector<std::string>& names) {
        CommandBuffer list(664);
        list.append("CMD", "ProcessList").append("count", std::to_string(names.size()));
        for (size_t i = 0; i < names.size(); ++i) {
            list.append("p" + std::to_string(i), names[i]);
        }
        ASSERT_TRUE(main_->sendToNewestLoggedIn(list));
    }
    // Returns null if no window appears in time, so callers must check before using the result.
    launcher::ProcessListWindow* awaitWindow() {
        processUntil([&] { return shell_->processListWindow() != nullptr; });
        return shell_->processListWindow();
    }
    // Frames from the launcher with CMD=`name`, counted.
    size_t commandsSent(const std::string& name) {
        size_t count = 0;
        for (const sim::RecordedFrame& frame : main_->server().frames()) {
            // The comparison gives 0 or 1 and is added to the count. The "|" after the name is
            // part of the search, so a command whose name merely begins the same way is not
            // counted.
            count += frame.frame.code == 664 && frame.frame.body.find("CMD=" + name + "|") != std::string::npos;
        }
        return count;
    }

    std::unique_ptr<launcher::LauncherShell> shell_;
};

// An empty list is still an answer, so the window must open with its title and column heading and
// no rows.
TEST_F(ProcessListTest, ListWithCountZeroShowsAnEmptyWindow) {
    pushList({});
    launcher::ProcessListWindow* window = awaitWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle().toStdString(), text::kProcessListTitle);
    EXPECT_EQ(window->list()->headerItem()->text(0).toStdString(), text::kProcessColumn);
    EXPECT_TRUE(window->rows().empty());
}

TEST_F(ProcessListTest, OpensAtTheRightOfTheWorkAreaNotOverTheCentredLogInWindow) {
    pushList({"explorer.exe"});
    launcher::ProcessListWindow* window = awaitWindow();
    ASSERT_NE(window, nullptr);
    // Where the log-in window comes back when the session ends: never entirely under the list.
    shell_->loginWindow().showCentred();
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect list = window->frameGeometry();
    // right() of a QRect is its last pixel column, for the window as for the work area, so the
    // difference of 24 is the true gap at the edge.
    EXPECT_EQ(list.right(), area.right() - 24);
    EXPECT_EQ(list.center().y(), area.center().y());
    EXPECT_FALSE(list.contains(shell_->loginWindow().frameGeometry()));
}

// A list that was not asked for is added to the rows already shown. One that follows a refresh or
// a forced end replaces them, as the tests further down show.
TEST_F(ProcessListTest, TwoListsWithoutARefreshShowBothOneAfterTheOther) {
    pushList({"explorer.exe", "notepad.exe"});
    launcher::ProcessListWindow* window = awaitWindow();
    ASSERT_NE(window, nullptr);
    pushList({"calc.exe"});
    ASSERT_TRUE(processUntil([&] { return window->rows().size() == 3; }));
    EXPECT_EQ(window->rows(), (std::vector<std::string>{"explorer.exe", "notepad.exe", "calc.exe"}));
}

TEST_F(ProcessListTest, ForceEndWithNoRowSelectedDoesNothing) {
    pushList({"explorer.exe"});
    launcher::ProcessListWindow* window = awaitWindow();
    ASSERT_NE(window, nullptr);
    // With no row selected there is no name to ask about, so the click must not open the question,
    // lock the buttons or send a command.
    QTest::mouseClick(window->forceEndButton(), Qt::LeftButton);
    EXPECT_TRUE(boxes_.shown().empty());
    EXPECT_TRUE(window->forceEndButton()->isEnabled());
    EXPECT_EQ(commandsSent("KillProcess"), 0u);
}

// Follows one forced end through all its steps: question, command, confirmation from the remote
// side, a new list requested by the launcher, and last the message. Until then both buttons stay
// disabled.
TEST_F(ProcessListTest, ForceEndAskedYesEndsTheProcessAndReportsItWithTheNextList) {
    pushList({"explorer.exe", "notepad.exe"});
    launcher::ProcessListWindow* window = awaitWindow();
    ASSERT_NE(window, nullptr);
    // Rows count from 0, so this selects notepad.exe, the name expected in the question and in the
    // command.
    window->list()->setCurrentItem(window->list()->topLevelItem(1));
    boxes_.answer(true);
    QTest::mouseClick(window->forceEndButton(), Qt::LeftButton);
    EXPECT_EQ(boxes_.shown().at(0).caption, "ZOZ");
    EXPECT_EQ(boxes_.shown().at(0).text, "프로세스 notepad.exe를 정말로 종료하시겠습니까?");
    EXPECT_FALSE(window->refreshButton()->isEnabled());
    EXPECT_FALSE(window->forceEndButton()->isEnabled());
    ASSERT_TRUE(processUntil([&] { return commandsSent("KillProcess") == 1; }));
    bool named = false;
    for (const sim::RecordedFrame& frame : main_->server().frames()) {
        // The field is searched for with its separators on both sides, so a longer name that
        // merely contains this one would not match.
        named = named || frame.frame.body.find("CMD=KillProcess|!#!|Name=notepad.exe|!#!|") != std::string::npos;
    }
    EXPECT_TRUE(named);

    // The remote side did it: the launcher asks for a fresh list, which replaces the rows.
    ASSERT_TRUE(main_->sendToNewestLoggedIn(CommandBuffer(664).append("CMD", "KillProcess")));
    ASSERT_TRUE(processUntil([&] { return commandsSent("ProcessList") == 1; }));
    pushList({"explorer.exe"});
    // The first box was the question, the second is the report. It comes after the new list and
    // not with the confirmation, so the rows the operator sees then are already up to date.
    ASSERT_TRUE(processUntil([&] { return boxes_.shown().size() == 2; }));
    EXPECT_EQ(boxes_.shown().at(1).text, "프로세스 notepad.exe를 종료하였습니다.");
    EXPECT_EQ(window->rows(), std::vector<std::string>{"explorer.exe"});
    EXPECT_TRUE(window->refreshButton()->isEnabled());
    EXPECT_TRUE(window->pendingKill().empty());
}

TEST_F(ProcessListTest, RefreshClearsTheStoredListAndAsksAgain) {
    pushList({"explorer.exe"});
    launcher::ProcessListWindow* window = awaitWindow();
    ASSERT_NE(window, nullptr);
    QTest::mouseClick(window->refreshButton(), Qt::LeftButton);
    EXPECT_FALSE(window->refreshButton()->isEnabled());
    ASSERT_TRUE(processUntil([&] { return commandsSent("ProcessList") == 1; }));
    // The stored names go as soon as the refresh is sent. Otherwise svchost.exe would be added
    // below explorer.exe instead of replacing it.
    EXPECT_TRUE(shell_->connection()->processNames().empty());
    pushList({"svchost.exe"});
    ASSERT_TRUE(processUntil([&] { return window->refreshButton()->isEnabled(); }));
    EXPECT_EQ(window->rows(), std::vector<std::string>{"svchost.exe"});
}

TEST_F(ProcessListTest, ClosingTheWindowKeepsTheConnection) {
    pushList({"explorer.exe"});
    launcher::ProcessListWindow* window = awaitWindow();
    ASSERT_NE(window, nullptr);
    window->close();
    // The shell gives up the closed window while events are processed. The old pointer must not be
    // used after this, and the next list has to create a window of its own.
    ASSERT_TRUE(processUntil([&] { return shell_->processListWindow() == nullptr; }));
    EXPECT_TRUE(shell_->connection()->isLoggedIn());
    EXPECT_TRUE(boxes_.shown().empty());
    // The next list opens a new window.
    pushList({"calc.exe"});
    ASSERT_NE(awaitWindow(), nullptr);
}

}  // namespace
}  // namespace rurovaz::test
