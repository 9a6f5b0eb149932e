/*
 * Drives the updater's window without a display and without a real update thread. Tests post the
 * messages an update would send, let Qt's event loop handle them through processUntil, and then
 * read the labels and bars. Posting changes nothing at once, so an expectation has to wait for a
 * visible effect first. The elapsed time comes from a ManualClock and moves only when a test
 * advances it.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <chrono>
#include <cstdlib>
#include <memory>

#include "common/core/Clock.h"
#include "common/core/Exception.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ManualClock.h"
#include "updater/engine/UpdaterMessages.h"
#include "updater/ui/UpdaterDialog.h"

namespace rurovaz::test {
namespace {

using updater::UpdaterDialog;
using updater::UpdaterTexts;
namespace message = updater::message;

// One application for every window test, on the offscreen platform.
QApplication& application() {
    // QApplication keeps references to argc and argv for its whole life, so these must be static
    // and not locals of the call.
    static int argc = 1;
    static char name[] = "updater_tests";
    static char* argv[] = {name, nullptr};
    static std::unique_ptr<QApplication> app = [] {
        // Qt picks its platform plugin while the application is constructed, so the variable has
        // to be set before that.
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        return std::make_unique<QApplication>(argc, argv);
    }();
    return *app;
}

// Handles queued messages until `done` holds (bounded, real time).
bool processUntil(const std::function<bool()>& done) {
    // Uses real time and not the ManualClock, which stands still unless a test moves it and would
    // let a failed wait run for ever.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The condition is tested first, so if it already holds no event is handled.
    while (!done()) {
        if (std::chrono::steady_clock::now() > limit) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

std::string text(const QLabel* label) { return label->text().toStdString(); }

class UpdaterDialogTest : public ::testing::Test {
protected:
    // Qt aborts when a widget is built without an application, so it is made before a test body
    // can create its dialog.
    UpdaterDialogTest() { application(); }

    ManualClock clock_;
};

TEST_F(UpdaterDialogTest, StaysHiddenUntilAnUpdateIsFound) {
    UpdaterDialog dialog(UpdaterTexts::english(), "1.0.0.0", clock_);
    EXPECT_EQ(dialog.windowTitle().toStdString(), "Brindlecom Updater Ver. 1.0.0.0");
    EXPECT_EQ(text(dialog.currentLabel()), "Current Transfer");
    EXPECT_EQ(text(dialog.totalLabel()), "Total Transfer Amount");
    EXPECT_EQ(text(dialog.timeLabel()), "Time : 00:00");
    EXPECT_EQ(text(dialog.speedLabel()), "Speed : %0(KB/S)");
    // Gives the dialog a chance to show itself by mistake; without it the check for a hidden
    // window would prove little.
    QCoreApplication::processEvents();
    EXPECT_FALSE(dialog.isVisible());

    dialog.post(WindowMessage{message::kShow, 0, 0, nullptr});
    ASSERT_TRUE(processUntil([&] { return dialog.isVisible(); }));
    EXPECT_TRUE(dialog.animation()->isPlaying());
    EXPECT_EQ(dialog.animation()->frame(), 0);
    // Centred on the screen.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // Centres are whole pixels, so an odd difference between screen and window size can leave them
    // one pixel apart.
    EXPECT_LE((dialog.frameGeometry().center() - screen.center()).manhattanLength(), 1);
}

TEST_F(UpdaterDialogTest, ProgressOfTheUpdateThreadIsShown) {
    UpdaterDialog dialog(UpdaterTexts::english(), "1.0.0.0", clock_);
    int ended = 0;
    QObject::connect(&dialog, &UpdaterDialog::updateEnded, [&] { ++ended; });
    dialog.post(WindowMessage{message::kShow, 0, 0, nullptr});
    dialog.post(WindowMessage{message::kTotalRange, 40, 0, nullptr});
    // The number is the range of the current file's bar; the name travels in the record, as the
    // two integers cannot hold it.
    dialog.post(WindowMessage{message::kFileStarted, 30, 0,
                              std::make_shared<message::FileStarted>(message::FileStarted{"skin/main.dat"})});
    // The first number is the position within the current file and the second the position within
    // the whole update.
    dialog.post(WindowMessage{message::kProgress, 12, 21, nullptr});
    dialog.post(WindowMessage{message::kSpeed, 345, 0, nullptr});
    ASSERT_TRUE(processUntil([&] { return dialog.totalBar()->value() == 21; }));

    EXPECT_EQ(text(dialog.currentLabel()), "Current Transfer : skin/main.dat");
    EXPECT_EQ(dialog.currentBar()->maximum(), 30);
    EXPECT_EQ(dialog.currentBar()->value(), 12);
    EXPECT_EQ(dialog.totalBar()->maximum(), 40);
    EXPECT_EQ(text(dialog.speedLabel()), "Speed : 345(KB/S)");

    // The next file starts its bar from zero.
    dialog.post(WindowMessage{message::kFileStarted, 7, 0,
                              std::make_shared<message::FileStarted>(message::FileStarted{"Veskor"})});
    ASSERT_TRUE(processUntil([&] { return dialog.currentBar()->maximum() == 7; }));
    EXPECT_EQ(dialog.currentBar()->value(), 0);
    // Only the bar of the current file starts again; the total keeps its 21 until the next
    // progress message.
    EXPECT_EQ(dialog.totalBar()->value(), 21);

    // Closing hides the window and emits updateEnded; the count shows that the signal came exactly
    // once.
    dialog.post(WindowMessage{message::kClose, 0, 0, nullptr});
    ASSERT_TRUE(processUntil([&] { return ended == 1; }));
    EXPECT_FALSE(dialog.isVisible());
}

TEST_F(UpdaterDialogTest, KoreanTexts) {
    UpdaterDialog dialog(UpdaterTexts::korean(), "1.0.0.0", clock_);
    EXPECT_EQ(text(dialog.currentLabel()), "현재 전송량");
    EXPECT_EQ(text(dialog.totalLabel()), "전체 전송량");
    // The Korean text starts at 00:01, unlike the English one at 00:00; both values hold until the
    // first showElapsed.
    EXPECT_EQ(text(dialog.timeLabel()), "소요시간 : 00:01");
    EXPECT_EQ(text(dialog.speedLabel()), "전송속도 : %0(KB/S)");
    dialog.post(WindowMessage{message::kFileStarted, 3, 0,
                              std::make_shared<message::FileStarted>(message::FileStarted{"Veskor"})});
    dialog.post(WindowMessage{message::kSpeed, 7, 0, nullptr});
    ASSERT_TRUE(processUntil([&] { return text(dialog.speedLabel()) == "전송속도 : 7(KB/S)"; }));
    EXPECT_EQ(text(dialog.currentLabel()), "현재 전송량 : Veskor");
    dialog.begin([] {});
    // 125.4 s is cut to 125 whole seconds and one is added: 126 s, shown as 02:06.
    clock_.advance(std::chrono::milliseconds(125'400));
    dialog.showElapsed();
    EXPECT_EQ(text(dialog.timeLabel()), "소요시간 : 02:06");
}

// The label shows the whole seconds passed plus one, so the second under way counts in full.
// Advances add up: after 59.999 s it is 59 + 1, shown as 01:00, and after 99 more minutes 5999 + 1
// = 6000 s, shown as 100:00. Minutes go past 99 and do not turn into hours.
TEST_F(UpdaterDialogTest, ElapsedTimeCountsWholeSecondsFromOne) {
    UpdaterDialog dialog(UpdaterTexts::english(), "1.0.0.0", clock_);
    bool started = false;
    dialog.begin([&] { started = true; });
    struct Step {
        std::chrono::milliseconds advance;
        const char* shown;
    };
    for (const Step& step :
         {Step{std::chrono::milliseconds(0), "Time : 00:01"}, Step{std::chrono::milliseconds(999), "Time : 00:01"},
          Step{std::chrono::milliseconds(1), "Time : 00:02"}, Step{std::chrono::milliseconds(58'999), "Time : 01:00"},
          Step{std::chrono::minutes(99), "Time : 100:00"}}) {
        clock_.advance(step.advance);
        dialog.showElapsed();
        EXPECT_EQ(text(dialog.timeLabel()), step.shown) << step.advance.count();
    }
    // The update thread is started once, shortly after the window began.
    ASSERT_TRUE(processUntil([&] { return started; }));
}

// A handler that fails (the update thread cannot start, or a message's record
// is not what its number says) is logged and ends the attempt as kClose does;
// the failure never reaches Qt's event loop, which would end the program.
TEST_F(UpdaterDialogTest, AFailingHandlerEndsTheAttemptInsteadOfTheProgram) {
    struct Case {
        const char* name;
        std::function<void(UpdaterDialog&)> act;
        // The handler's name followed by the text of the exception, as one log line is expected to
        // contain them.
        std::string logged;
    };
    const Case cases[] = {
        {"start timer",
         [](UpdaterDialog& dialog) { dialog.begin([] { throw SystemError("thread not started", 11); }); },
         "start timer failed: thread not started"},
        {"record of another type",
         [](UpdaterDialog& dialog) {
             // post accepts a record of any type; the mismatch comes to light when the handler
             // asks for a FileStarted record.
             dialog.post(WindowMessage{message::kFileStarted, 3, 0, std::make_shared<const std::string>("Veskor")});
         },
         "window message failed: window message " + std::to_string(message::kFileStarted) + " carries no record"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Created anew for each case, so a line logged by the first cannot satisfy the second.
        LogCapture log;
        UpdaterDialog dialog(UpdaterTexts::english(), "1.0.0.0", clock_);
        int ended = 0;
        QObject::connect(&dialog, &UpdaterDialog::updateEnded, [&] { ++ended; });
        // Shown first, so that the window being hidden at the end is an effect of the failure and
        // not its initial state.
        dialog.post(WindowMessage{message::kShow, 0, 0, nullptr});
        c.act(dialog);
        ASSERT_TRUE(processUntil([&] { return ended == 1; }));
        EXPECT_TRUE(log.contains(c.logged)) << testing::PrintToString(log.messages());
        EXPECT_FALSE(dialog.isVisible());
    }
}

}  // namespace
}  // namespace rurovaz::test
