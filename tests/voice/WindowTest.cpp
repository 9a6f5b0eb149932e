/*
 * Tests the sound module's log window and the way it ends its network role. A real SoundMainWindow
 * runs on Qt's offscreen platform, while the role is a thread object that does no work and counts
 * its own destruction. Events reach the window through its queue, so tests that need them handled
 * pump the Qt event loop until a condition holds. The checks cover the controls, visibility, log
 * lines, close requests that arrive twice, and a handler that throws.
 */
#include "voice/ui/SoundMainWindow.h"

#include "voice/engine/WindowMessages.h"

#include "common/core/Exception.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <chrono>
#include <memory>

namespace rurovaz::ambrix {
namespace {

// Ends the role when the window closes, as a network thread would.
class StoppedNetwork final : public Thread {
public:
    explicit StoppedNetwork(int& stops) : stops_(stops) {}
    // Stopping a role means destroying its thread object, so this counter tells how many times the
    // window ended a role.
    ~StoppedNetwork() override { ++stops_; }

protected:
    void run() override {}

private:
    int& stops_;
};

class SoundMainWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Qt allows one application object per process, so an existing one is used again. The
        // platform variable is set before the object is built, because Qt reads it during
        // construction; with "offscreen" no display is needed.
        if (QApplication::instance() == nullptr) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
            // QApplication keeps references to argc and argv, so these must live as long as the
            // application; being static, they do.
            static int argc = 1;
            static char name[] = "voice_tests";
            static char* argv[] = {name, nullptr};
            static QApplication application(argc, argv);
        }
    }

    SoundMainWindowTest()
        : window_([this](const StartupType&) { return std::make_unique<StoppedNetwork>(stops_); },
                  [](const std::string&) {}) {}

    // Runs the window's events until `done` holds or five seconds passed (bounded poll).
    template <typename Done>
    bool processUntil(Done done) {
        QElapsedTimer elapsed;
        elapsed.start();
        while (!done() && elapsed.elapsed() < 5000) {
            // Handles events for at most about 20 ms at a time, so the condition is looked at
            // again soon.
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        // Asks once more, so a condition that came true in the last round before the limit still
        // counts.
        return done();
    }

    // Declared before the window and therefore destroyed after it: a role still held by the window
    // can count its end here.
    int stops_ = 0;
    SoundMainWindow window_;
};

TEST_F(SoundMainWindowTest, HasTheControlsOfTheLogWindow) {
    EXPECT_EQ(window_.windowTitle(), "Remote Ambrix");
    EXPECT_EQ(window_.size(), QSize(591, 397));
    auto* bitRates = window_.findChild<QListWidget*>("lbBitrateList");
    auto* samplingRates = window_.findChild<QListWidget*>("lbSamplingRate");
    // Controls are looked up by object name, and findChild gives null for a name that does not
    // exist. These checks stop the test before a null pointer is used.
    ASSERT_NE(bitRates, nullptr);
    ASSERT_NE(samplingRates, nullptr);
    EXPECT_EQ(bitRates->count(), 14);
    EXPECT_EQ(bitRates->currentItem()->text(), "32");
    // The last of the 14 entries, as items count from 0.
    EXPECT_EQ(bitRates->item(13)->text(), "320");
    EXPECT_EQ(samplingRates->count(), 6);
    EXPECT_EQ(samplingRates->currentItem()->text(), "48000");
    EXPECT_EQ(window_.findChild<QPushButton*>("btnClear")->text(), "Clear");
    EXPECT_EQ(window_.findChild<QPushButton*>("btnTempButton")->text(), "Temp Button");
}

TEST_F(SoundMainWindowTest, ShownOnlyWithDAndClearEmptiesTheLog) {
    window_.controller().start(StartupType::parse("C P M D ABCDEFGHIJK 127.0.0.1 9"), true);
    EXPECT_TRUE(window_.isVisible());
    auto* log = window_.findChild<QPlainTextEdit*>("mmResultList");
    ASSERT_NE(log, nullptr);
    const QStringList lines = log->toPlainText().split('\n');
    ASSERT_EQ(lines.size(), 2);
    // The beginning of a log line is not compared, only its end; this leaves room for a prefix
    // before the first " : ".
    EXPECT_TRUE(lines[0].endsWith(" : OS Version : Over Vista")) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].endsWith(" : ClientType")) << lines[1].toStdString();
    window_.findChild<QPushButton*>("btnClear")->click();
    EXPECT_TRUE(log->toPlainText().isEmpty());

    // With H as the fourth word the window stays hidden. This factory returns no thread at all,
    // and starting must cope with that.
    SoundMainWindow hidden([](const StartupType&) { return std::unique_ptr<Thread>(); }, [](const std::string&) {});
    hidden.controller().start(StartupType::parse("C P M H ABCDEFGHIJK 127.0.0.1 9"), true);
    EXPECT_FALSE(hidden.isVisible());
}

TEST_F(SoundMainWindowTest, CloseRequestFromAnotherProgramStopsTheRoleOnce) {
    // The role is started first so that there is something to stop; the count is still 0 until the
    // events are processed.
    window_.controller().start(StartupType::parse("S P M H ABCDEFGHIJK 0.0.0.0 9"), false);
    const std::string text = "close_sound";
    // Both arrive on the endpoint's side and only queue work for the window.
    window_.onCopyData(0, {reinterpret_cast<const uint8_t*>(text.data()), text.size() + 1});
    window_.onUserMessage(kSocketClosedMessage, 0);
    ASSERT_TRUE(processUntil([&] { return window_.controller().isTerminating(); }));
    // Two reasons to close were queued, the text request and the closed socket, but the role may
    // be ended just once.
    EXPECT_EQ(stops_, 1);
}

// A handler whose call into the controller fails (here the log sink) logs the
// failure and runs the one close sequence; the failure never reaches Qt's event
// loop, which would end the module without stopping its role.
TEST_F(SoundMainWindowTest, AFailingHandlerClosesTheModuleInsteadOfEndingIt) {
    rurovaz::test::LogCapture log;
    int stops = 0;
    SoundMainWindow window([&stops](const StartupType&) { return std::make_unique<StoppedNetwork>(stops); },
                           [](const std::string& line) {
                               // Fails for this one line alone, so the lines logged at the start
                               // and during the close still go through. The text shows that the
                               // window puts "SOUND : " before a posted message.
                               if (line == "SOUND : from the network") {
                                   throw Exception("log sink gone");
                               }
                           });
    window.controller().start(StartupType::parse("S P M H ABCDEFGHIJK 0.0.0.0 9"), false);
    window.post(logMessage("from the network"));
    // Waits for the role's end and not for the log line: the failure must lead into the same close
    // sequence as a normal request.
    ASSERT_TRUE(processUntil([&] { return stops == 1; }));
    EXPECT_TRUE(window.controller().isTerminating());
    EXPECT_TRUE(log.contains("window message failed: log sink gone"));
}

}  // namespace
}  // namespace rurovaz::ambrix
