/*
 * Drives the launcher's windows in tests with no screen and nobody at the keyboard. The offscreen
 * Qt application has to exist first; a shell is then built on the fixture's own folders, message
 * boxes and firewall, and log-ins are typed and clicked on its widgets. Waiting means handling Qt
 * events on the test's own thread until a condition holds. The recording boxes answer from a
 * queue, so a test queues its answers before the step that asks.
 */
#include "tests/launcher/ShellFixture.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <chrono>

#include "platform/system/ProgramFolder.h"

namespace rurovaz::test {

void ensureApplication() {
    // QApplication keeps a reference to argc and uses argv for as long as it lives, so neither may
    // be a local that ends with this call.
    static int argc = 1;
    static char name[] = "launcher_ui_tests";
    static char* argv[] = {name, nullptr};
    // Never destroyed: at exit it would go after the input devices that QTest
    // registers, and take them down a second time.
    static QApplication* app = [] {
        // Qt reads the platform name while the application is constructed, so it is set before
        // that; the 1 replaces a value already in the environment.
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        return new QApplication(argc, argv);
    }();
    (void)app;
}

// The condition is tested before the clock, so one that already holds gives true even with a limit
// of zero, and no event is handled.
bool processUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        // Returns at once when nothing is pending; the 10 ms only caps a long run of events, so
        // that `done` and the limit are looked at again.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

void RecordingBoxes::inform(const std::string& caption, const std::string& text, Icon icon) {
    shown_.push_back({caption, text, icon});
}

bool RecordingBoxes::askYesNo(const std::string& caption, const std::string& text, Icon icon) {
    shown_.push_back({caption, text, icon});
    return nextAnswer();
}

bool RecordingBoxes::askOkCancel(const std::string& caption, const std::string& text) {
    shown_.push_back({caption, text, Icon::Information});
    return nextAnswer();
}

std::vector<std::string> RecordingBoxes::texts() const {
    std::vector<std::string> texts;
    for (const Shown& s : shown_) {
        texts.push_back(s.text);
    }
    return texts;
}

// Yes/No and OK/Cancel questions draw on the same queue, oldest answer first: after answer(true),
// two questions get true and then false.
bool RecordingBoxes::nextAnswer() {
    if (answers_.empty()) {
        return false;
    }
    const bool yes = answers_.front();
    answers_.pop_front();
    return yes;
}

bool MemoryFirewall::hasRule(const std::string& name) {
    for (const platform::FirewallRule& rule : rules) {
        if (rule.name == name) {
            return true;
        }
    }
    return false;
}

ShellTest::ShellTest() {
    ensureApplication();
    // The pictures as installed beside the programs.
    std::filesystem::create_directory_symlink(platform::programFolder() / "launcher", programDir_.path() / "launcher");
}

ShellTest::~ShellTest() = default;

std::unique_ptr<launcher::LauncherShell> ShellTest::makeShell() {
    auto shell = std::make_unique<launcher::LauncherShell>(
        launcher::ShellSetup{settings_, programDir_.path(), dataDir_.path() / "Brindlecom" / "QORAOpt.bin",
                             platform::RegistryStore(dataDir_.path() / "registry.ini"), programs_, boxes_, firewall_,
                             *clock_, [] { return std::string(kLocalAddress); }, "2.3.4.5"});
    shell->show();
    return shell;
}

void ShellTest::logIn(launcher::LauncherShell& shell, const std::string& id, const std::string& password) {
    launcher::LoginWindow& window = shell.loginWindow();
    window.idBox()->setEditText(QString::fromStdString(id));
    window.passwordEdit()->setText(QString::fromStdString(password));
    QTest::mouseClick(window.connectButton(), Qt::LeftButton);
}

// A failed ASSERT_TRUE leaves only this function, so the calling test goes on unless it checks for
// a fatal failure itself. Each wait has its own 20 second limit.
void ShellTest::logInAccepted(launcher::LauncherShell& shell, const std::string& id) {
    logIn(shell, id, "secret");
    ASSERT_TRUE(processUntil([&] { return shell.connectingWindow() != nullptr; }));
    ASSERT_TRUE(processUntil([&] { return shell.connection() && shell.connection()->isLoggedIn(); }));
}

void ShellTest::expectIdle(launcher::LauncherShell& shell) {
    launcher::LoginWindow& window = shell.loginWindow();
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(window.idBox()->isEnabled());
    EXPECT_TRUE(window.passwordEdit()->isEnabled());
    // Normal, or Hover under a cursor that just clicked it.
    EXPECT_TRUE(window.connectButton()->isVisible());
    EXPECT_NE(window.connectButton()->state(), launcher::ImageButton::State::Hidden);
    EXPECT_EQ(window.stopButton()->state(), launcher::ImageButton::State::Hidden);
}

}  // namespace rurovaz::test
