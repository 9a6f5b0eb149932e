// The launcher's log-in window and its event handling, driven as an operator
// would, against the gateway and main-server simulators.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include "common/contracts/LauncherEventCodes.h"
#include "common/contracts/WindowNames.h"
#include "common/text/IniFile.h"
#include "launcher/ui/LauncherTexts.h"
#include "platform/ipc/WindowTarget.h"
#include "tests/launcher/ShellFixture.h"
#include "tests/support/CaseName.h"

namespace rurovaz::test {
namespace {

namespace event = launcher_event;
namespace text = launcher::text;
using launcher::ImageButton;

using Login = sim::MainServerScript::Login;

// The refusal text is taken by value and moved into the script, so callers can pass a literal. It
// is left empty for the log-ins that send no refusal.
sim::MainServerScript answering(Login login, std::string refusal = "") {
    sim::MainServerScript script;
    script.login = login;
    script.refusal = std::move(refusal);
    return script;
}

sim::GatewayScript gatewayAnswering(sim::GatewayScript::Answer answer) {
    sim::GatewayScript script;
    script.answer = answer;
    return script;
}

// Loads the file again on every call, so a check sees what has reached the disk and not what a
// shell still holds. The fallback text makes a key that was never written show up plainly in a
// failed comparison.
std::string qoraValue(const std::filesystem::path& file, const char* key) {
    return IniFile::load(file).read("option", key, "<missing>");
}

// A three-character password is turned down before a connection object exists, so connection() is
// still null. The servers run all the same, so that the empty frame list proves that nothing was
// sent rather than that nobody was listening.
TEST_F(ShellTest, ThreeCharacterPasswordShowsText402AndConnectsNothing) {
    startServers();
    auto shell = makeShell();
    logIn(*shell, "operator", "abc");
    // The assertion also guards the front() call below, which needs at least one recorded box.
    ASSERT_TRUE(processUntil([&] { return !boxes_.shown().empty(); }));
    EXPECT_EQ(boxes_.texts(), std::vector<std::string>{text::k402PasswordTooShort});
    EXPECT_EQ(boxes_.shown().front().caption, "Veskor");
    EXPECT_EQ(shell->connection(), nullptr);
    EXPECT_TRUE(main_->server().frames().empty());
    expectIdle(*shell);
}

TEST_F(ShellTest, EnterInThePasswordConnectsAndTabGoesToTheId) {
    startServers();
    auto shell = makeShell();
    launcher::LoginWindow& window = shell->loginWindow();
    window.idBox()->setEditText("operator");
    window.passwordEdit()->setText("secret");
    window.passwordEdit()->setFocus();
    QTest::keyClick(window.passwordEdit(), Qt::Key_Tab);
    const QWidget* focus = window.focusWidget();
    // The ID box is editable, so Qt may report either the combo box itself or its inner line edit
    // as the focus widget. Both count as having reached the ID.
    EXPECT_TRUE(focus == window.idBox() || focus == window.idBox()->lineEdit());
    // The key goes straight to the password field, whichever widget holds the focus after the Tab
    // above.
    QTest::keyClick(window.passwordEdit(), Qt::Key_Return);
    // The connecting window appears only after the log-in has gone through both simulators, so
    // events are processed until then. The log-in window must have given way to it by that time.
    ASSERT_TRUE(processUntil([&] { return shell->connectingWindow() != nullptr; }));
    EXPECT_FALSE(window.isVisible());
}

TEST_F(ShellTest, FieldsAreDisabledAndStopShownWhileLoggingIn) {
    // With this script the log-in stays pending, which leaves time to look at the state in
    // between: fields locked, the connect button hidden, the stop button in its place.
    startServers(answering(Login::Silent));
    auto shell = makeShell();
    logIn(*shell, "operator", "secret");
    launcher::LoginWindow& window = shell->loginWindow();
    EXPECT_FALSE(window.idBox()->isEnabled());
    EXPECT_FALSE(window.passwordEdit()->isEnabled());
    EXPECT_EQ(window.connectButton()->state(), ImageButton::State::Hidden);
    EXPECT_EQ(window.stopButton()->state(), ImageButton::State::Normal);
    // Enter does nothing while the connect button is hidden.
    QTest::keyClick(window.passwordEdit(), Qt::Key_Return);
    // The pointer is kept just for comparison. After Stop the shell must still hand out this same
    // object: stopping ends the attempt, but neither drops the connection object nor puts a new
    // one in its place.
    const launcher::CMainServerConnection* first = shell->connection();

    QTest::mouseClick(window.stopButton(), Qt::LeftButton);
    EXPECT_TRUE(shell->userStopped());
    EXPECT_EQ(shell->connection(), first);
    expectIdle(*shell);
}

// Two shells run one after the other over the same settings file. The inner scope destroys the
// first before the second is built, so the second start has to fill its ID box from what was
// stored.
TEST_F(ShellTest, NewIdAfterSuccessfulLogInIsRememberedAndSelectedAtTheNextStart) {
    startServers();
    {
        auto shell = makeShell();
        logInAccepted(*shell, "newcomer");
        // The ID is stored at some point after the log-in was accepted, so the test waits for the
        // file before it lets the shell go.
        ASSERT_TRUE(processUntil([&] { return std::filesystem::exists(settingsFile()); }));
    }
    EXPECT_EQ(qoraValue(settingsFile(), "IDCount"), "1");
    EXPECT_EQ(qoraValue(settingsFile(), "ID0"), "newcomer");
    EXPECT_EQ(qoraValue(settingsFile(), "last"), "newcomer");

    auto next = makeShell();
    EXPECT_EQ(next->loginWindow().idBox()->currentText().toStdString(), "newcomer");
    // The name is in the file twice, as ID0 and as last, but must appear once in the box.
    EXPECT_EQ(next->loginWindow().idBox()->count(), 1);
}

// No servers are started: the choice is stored without a log-in. The file is read after the first
// shell is gone, by which time the write must have happened.
TEST_F(ShellTest, UncheckingTheBoxStoresUseDriver0AndTheNextStartShowsItUnchecked) {
    {
        auto shell = makeShell();
        QCheckBox* box = shell->loginWindow().useDriverBox();
        EXPECT_TRUE(box->isChecked());  // no settings file: checked
        QTest::mouseClick(box, Qt::LeftButton, {}, box->rect().center());
        EXPECT_FALSE(box->isChecked());
    }
    EXPECT_EQ(qoraValue(settingsFile(), "usedriver"), "0");
    auto next = makeShell();
    EXPECT_FALSE(next->loginWindow().useDriverBox()->isChecked());
}

TEST_F(ShellTest, SettingsFolderThatCannotBeWrittenKeepsTheIdsInMemory) {
    startServers();
    // A folder standing under the file's name makes the write fail whatever rights the test runs
    // with, which taking away write permission would not do for root.
    std::filesystem::create_directory(settingsFile());  // qora.ini cannot be written as a file
    auto shell = makeShell();
    logInAccepted(*shell, "memory");
    // No file will ever appear here, so the wait is on the list in memory, unlike in the test that
    // remembers a new ID.
    ASSERT_TRUE(processUntil([&] { return !shell->loginSettings().ids().empty(); }));
    EXPECT_EQ(shell->loginSettings().last(), "memory");
    EXPECT_TRUE(log_.contains("qora.ini not written"));
}

TEST_F(ShellTest, ViewerSessionEndBringsTheLogInWindowBackWithTheFieldsEnabled) {
    startServers();
    auto shell = makeShell();
    logInAccepted(*shell);
    EXPECT_FALSE(shell->loginWindow().isVisible());

    // As the viewer tells it: to the window of class "Lanmara".
    const auto launcherWindow = platform::findWindowByClass(window_name::kLauncherClass);
    // The result is empty when no such window is found, and it is dereferenced below, so the test
    // must stop here in that case.
    ASSERT_TRUE(launcherWindow);
    // Posting returns before the shell has handled the event, hence the wait after each command.
    // Waiting for the connecting window to go before sending the end keeps the two events apart,
    // as in a real session.
    platform::WindowTarget(*launcherWindow).command(event::kSessionStarted, platform::Delivery::Post);
    ASSERT_TRUE(processUntil([&] { return shell->connectingWindow() == nullptr; }));
    platform::WindowTarget(*launcherWindow).command(event::kSessionEnded, platform::Delivery::Post);
    ASSERT_TRUE(processUntil([&] { return shell->loginWindow().isVisible(); }));
    expectIdle(*shell);
    // An ordinary end of the session is not an error, so the operator gets no message; the log
    // alone records it.
    EXPECT_TRUE(boxes_.shown().empty());
    EXPECT_TRUE(log_.contains("End Viewer"));
}

// The returned shell is not kept, so it is destroyed at the end of its statement and the second
// call is a true second start. The simulated firewall belongs to the fixture and outlives both:
// the first start brings it to four rules, and the second must find them and add none.
TEST_F(ShellTest, FirewallRulesAreAddedOnceAcrossStarts) {
    makeShell();
    EXPECT_EQ(firewall_.rules.size(), 4u);
    makeShell();
    EXPECT_EQ(firewall_.rules.size(), 4u);
}

// A log-in that fails: what the operator is shown, and the window back to idle.
struct FailureCase {
    std::string name;
    sim::MainServerScript::Login login;
    std::string refusal;
    // This default applies only when the initializer list ends before this member. Writing {} in
    // its place gives the enumerator with the value 0 instead, so a new case that depends on the
    // gateway's answer should name it.
    sim::GatewayScript::Answer gateway = sim::GatewayScript::Answer::Addresses;
    bool mainServerDown = false;
    std::string shown;  // empty: no message
};

// ShellTest already derives from the test base class, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in that base a second time.
class LogInFailureTest : public ShellTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(LogInFailureTest, ShowsItsTextAndResets) {
    const FailureCase& c = GetParam();
    startServers(answering(c.login, c.refusal), gatewayAnswering(c.gateway));
    if (c.mainServerDown) {
        // The port has to be changed between these two calls: after the servers have started, and
        // before the shell is made that will connect to it.
        settings_.ports.main = freeLoopbackPort();
    }
    auto shell = makeShell();
    logIn(*shell, "operator", "secret");
    // logIn disables the ID box, so its being enabled again marks the end of the attempt. Waiting
    // for a message instead would never finish for the case that shows none.
    ASSERT_TRUE(processUntil([&] { return shell->loginWindow().idBox()->isEnabled(); }));
    if (c.shown.empty()) {
        EXPECT_TRUE(boxes_.shown().empty());
    } else {
        EXPECT_EQ(boxes_.texts(), std::vector<std::string>{c.shown});
    }
    expectIdle(*shell);
    EXPECT_EQ(shell->connectingWindow(), nullptr);
    // The pointer is used without a check because these cases fail after the connection object was
    // made, unlike the short password, where it stays null.
    EXPECT_FALSE(shell->connection()->isLoggedIn());
}

// The two refusals starting with PW_FAIL show that this reason is matched as a whole: "PW_FAIL"
// alone becomes text 403, while "PW_FAIL later" is shown to the operator as sent. The wrong
// gateway answer resets the window without a message. The last argument names each case by its
// name field, which must therefore be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Failures, LogInFailureTest,
    ::testing::Values(
        FailureCase{"PasswordRefused", Login::Refuse, "PW_FAIL", {}, false, text::k403WrongLogin},
        FailureCase{"UnknownUser", Login::Refuse, "NO_USER_FAIL_HERE", {}, false, text::k405NoComputerWaiting},
        FailureCase{"OtherReasonShownAsSent", Login::Refuse, "PW_FAIL later", {}, false, "PW_FAIL later"},
        FailureCase{"MainServerUnreachable", Login::Accept, "", {}, true, text::k408MainServerUnreachable},
        FailureCase{"GatewayAnswersWrongly", Login::Accept, "", sim::GatewayScript::Answer::WrongCode, false, ""}),
    [](const auto& info) { return info.param.name; });

// No answer is set on the boxes here, so the question counts as answered with no. The launcher
// then gives up the log-in and does not try the forced one.
TEST_F(ShellTest, AnotherSessionAnsweredNoResets) {
    startServers(answering(Login::ExistsThenAccept));
    auto shell = makeShell();
    logIn(*shell, "operator", "secret");
    ASSERT_TRUE(processUntil([&] { return !boxes_.shown().empty(); }));
    EXPECT_EQ(boxes_.shown().front().text, text::k404AlreadyInUse);
    EXPECT_EQ(boxes_.shown().front().icon, launcher::MessageBoxes::Icon::Warning);
    expectIdle(*shell);
}

TEST_F(ShellTest, AnotherSessionAnsweredYesLogsInWithTheForcedLogIn) {
    startServers(answering(Login::ExistsThenAccept));
    auto shell = makeShell();
    // The answer must be set before the log-in starts, because it is given while the question is
    // being shown.
    boxes_.answer(true);
    logIn(*shell, "operator", "secret");
    ASSERT_TRUE(processUntil([&] { return shell->connectingWindow() != nullptr; }));
    EXPECT_EQ(boxes_.texts(), std::vector<std::string>{text::k404AlreadyInUse});
    bool forced = false;
    // The recorded frames include the first, ordinary attempt as well, so all of them are
    // searched. The forced log-in is the frame with code 670 whose body carries CertType=11.
    for (const sim::RecordedFrame& frame : main_->server().frames()) {
        forced = forced || (frame.frame.code == 670 && frame.frame.body.find("CertType=11") != std::string::npos);
    }
    EXPECT_TRUE(forced);
}

TEST_F(ShellTest, ViewerThatCannotStartShowsText406AndClosesTheConnectingWindow) {
    startServers();
    // Must be set before the ExecRelay command below, which is what makes the launcher start the
    // viewer.
    programs_.failStarts();
    auto shell = makeShell();
    logInAccepted(*shell);
    ASSERT_TRUE(main_->sendToNewestLoggedIn(CommandBuffer(664).append("CMD", "ExecRelay")));
    ASSERT_TRUE(processUntil([&] { return !boxes_.shown().empty(); }));
    EXPECT_EQ(boxes_.texts(), std::vector<std::string>{text::k406ViewerNotStarted});
    EXPECT_EQ(shell->connectingWindow(), nullptr);
    EXPECT_TRUE(shell->connection()->isLoggedIn());  // the connection stays
    EXPECT_TRUE(shell->loginWindow().isVisible());
    // The launcher is still logged in, so it offers Stop and not Connect. That is why this test
    // does not use expectIdle.
    EXPECT_EQ(shell->loginWindow().stopButton()->state(), ImageButton::State::Normal);
}

TEST_F(ShellTest, AnotherOperatorLoggingInEndsTheSessionWithText407) {
    startServers();
    auto shell = makeShell();
    logInAccepted(*shell);
    // This command arrives on a connection that is logged in and working. Unlike a viewer that
    // fails to start, it ends the session, so the window must be idle afterwards.
    ASSERT_TRUE(main_->sendToNewestLoggedIn(CommandBuffer(664).append("CMD", "CLIENT_ANOTHER")));
    ASSERT_TRUE(processUntil([&] { return !boxes_.shown().empty(); }));
    EXPECT_EQ(boxes_.texts(), std::vector<std::string>{text::k407ReplacedByAnother});
    EXPECT_EQ(boxes_.shown().front().icon, launcher::MessageBoxes::Icon::Warning);
    expectIdle(*shell);
    EXPECT_EQ(shell->connectingWindow(), nullptr);
}

TEST_F(ShellTest, MainServerDroppingTheConnectionWithoutAViewerShowsTheLogInWindow) {
    startServers();
    auto shell = makeShell();
    logInAccepted(*shell);
    // No ExecRelay was sent, so there is no viewer whose end could bring the window back: the lost
    // connection alone has to do it.
    ASSERT_TRUE(main_->server().closeLatest());
    ASSERT_TRUE(processUntil([&] { return shell->loginWindow().isVisible(); }));
    expectIdle(*shell);
    EXPECT_TRUE(log_.contains("서버 종료 인가?."));
}

TEST_F(ShellTest, ClosingAsksFirstAndQuitsOnlyOnYes) {
    auto shell = makeShell();
    int quits = 0;
    // Connected without a context object, the lambda runs directly inside the signal, so the
    // counter can be read right after the click without processing events.
    QObject::connect(shell.get(), &launcher::LauncherShell::quitRequested, [&quits] { ++quits; });
    QTest::mouseClick(shell->loginWindow().closeButton(), Qt::LeftButton);
    EXPECT_EQ(quits, 0);
    boxes_.answer(true);
    shell->loginWindow().close();  // the window system's close asks the same
    EXPECT_EQ(quits, 1);
    // The extra parentheses keep the macro from taking the comma inside the braces as the start of
    // another argument.
    EXPECT_EQ(boxes_.texts(), (std::vector<std::string>{text::k401QuitQuestion, text::k401QuitQuestion}));
}

// The application quits by closing its windows first: after "yes" the log-in window closes without a second
// question, so the quit goes through (it used to ask again and stay).
TEST_F(ShellTest, AfterYesTheApplicationsQuitClosesTheLogInWindowWithoutAskingAgain) {
    auto shell = makeShell();
    int quits = 0;
    QObject::connect(shell.get(), &launcher::LauncherShell::quitRequested, [&quits] { ++quits; });
    boxes_.answer(true);
    QTest::mouseClick(shell->loginWindow().closeButton(), Qt::LeftButton);
    ASSERT_EQ(quits, 1);
    // close() returns true only if the window accepted the request, so this fails if the shell
    // still holds the window open after the operator said yes.
    EXPECT_TRUE(shell->loginWindow().close());
    EXPECT_FALSE(shell->loginWindow().isVisible());
    EXPECT_EQ(quits, 1);
    EXPECT_EQ(boxes_.texts(), std::vector<std::string>{text::k401QuitQuestion});
}

}  // namespace
}  // namespace rurovaz::test
