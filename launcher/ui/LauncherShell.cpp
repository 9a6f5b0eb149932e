/*
 * Runs the launcher on one window thread: codes from the log-in window, the connection and other
 * programs end in the switch of handleEvent(), which drives the windows and connection_. post()
 * and send() carry codes from other threads to this one, so the handlers run there one after
 * another. A log-in starts in connectWithChecks(); kLoginAccepted swaps the log-in window for the
 * connecting window, and kSessionStarted closes that one. A refused log-in or the end of a session
 * leads to reset(), which makes the log-in window usable again.
 */
#include "launcher/ui/LauncherShell.h"

#include <QComboBox>
#include <QLineEdit>
#include <QThread>

#include "common/contracts/LauncherEventCodes.h"
#include "common/contracts/WindowNames.h"
#include "common/core/Log.h"
#include "launcher/ui/LauncherTexts.h"
#include "launcher/ui/WindowPlacement.h"
#include "platform/ipc/WindowTarget.h"

namespace rurovaz::launcher {
namespace {

namespace event = launcher_event;

// A second code for closing, handled exactly like LoginWindow::kClose.
constexpr int kCloseAlias = 240;
constexpr size_t kMinPassword = 4;
constexpr const char* kViewerFile = "Veskor.exe";
constexpr int kProcessListMargin = 24;

}  // namespace

// The initialisers depend on the order of the members: setup_ takes over the argument first, then
// context_, art_ and loginSettings_ read from setup_, never from the moved-from argument.
LauncherShell::LauncherShell(ShellSetup setup)
    : setup_(std::move(setup)),
      context_{*this,        setup_.settings,     setup_.registry,    setup_.programs,
               setup_.clock, setup_.handOverFile, setup_.localAddress},
      art_(LauncherArt::load(setup_.programFolder)),
      loginSettings_(setup_.programFolder / LoginSettings::kFileName) {
    // Main window creation: firewall first, so the programs it starts can be reached.
    ensureFirewallExceptions(setup_.firewall, setup_.programFolder);
    loginWindow_ = std::make_unique<LoginWindow>(art_, setup_.viewerVersion);
    connect(loginWindow_.get(), &LoginWindow::command, this, [this](int code) { handleEvent(code); });
    connect(loginWindow_.get(), &LoginWindow::connectRequested, this,
            [this] { guard_.run("connect", [this] { connectWithChecks(); }); });
    // Loaded before the two calls below, which copy the remembered ids and the driver choice into
    // the window.
    loginSettings_.load();
    loginWindow_->showRemembered(loginSettings_.ids(), loginSettings_.last());
    loginWindow_->useDriverBox()->setChecked(loginSettings_.useDriver());
    // Opened last, so that a request from another program finds the log-in window already built.
    endpoint_ = std::make_unique<platform::WindowEndpoint>(window_name::kLauncherClass, text::kCaption,
                                                           static_cast<platform::WindowHandler&>(*this));
}

LauncherShell::~LauncherShell() {
    // No other program's request may reach a shell that is going.
    endpoint_.reset();
    // Destroyed here while the windows and context_, which it was given, still exist.
    connection_.reset();
}

void LauncherShell::show() { loginWindow_->showCentred(); }

// May be called from any thread and returns at once. The message is moved into the queued call
// because the caller's copy may be gone when it runs. Ids other than kCommandMessage are dropped.
void LauncherShell::post(WindowMessage message) {
    QMetaObject::invokeMethod(
        this,
        [this, message = std::move(message)] {
            if (message.id == kCommandMessage) {
                handleEvent(message.wParam);
            }
        },
        Qt::QueuedConnection);
}

int64_t LauncherShell::send(WindowMessage message) {
    // A blocking queued call to the caller's own thread would wait for itself forever, so on the
    // window thread the code is handled directly. In both cases the caller waits, which is why the
    // lambda may hold the message by reference.
    const auto type = QThread::currentThread() == thread() ? Qt::DirectConnection : Qt::BlockingQueuedConnection;
    QMetaObject::invokeMethod(
        this,
        [this, &message] {
            if (message.id == kCommandMessage) {
                handleEvent(message.wParam);
            }
        },
        type);
    return 0;
}

void LauncherShell::onCommand(uint32_t id) { post(commandMessage(id)); }

void LauncherShell::onUserMessage(uint32_t message, int64_t parameter) {
    Log::write("window message %u (%lld) ignored", message, static_cast<long long>(parameter));
}

int64_t LauncherShell::onCopyData(uint32_t tag, std::span<const uint8_t> data) {
    Log::write("copy-data %u (%zu bytes) ignored", tag, data.size());
    return 0;
}

void LauncherShell::onBringToFront() {
    QMetaObject::invokeMethod(
        this, [this] { loginWindow_->showCentred(); }, Qt::QueuedConnection);
}

// A close request from outside becomes the close button's code, so the operator is asked before
// the launcher quits.
void LauncherShell::onClose() { post(commandMessage(LoginWindow::kClose)); }

void LauncherShell::handleEvent(int64_t code) {
    guard_.run("event " + std::to_string(code), [this, code] {
        switch (code) {
            case LoginWindow::kClose:
            case kCloseAlias:
                askToQuit();
                break;
            case LoginWindow::kStop:
                // Set before reset(), so that a kConnectionLost that follows is taken as the
                // operator's own stop and endOfSession() brings the log-in window back.
                userStop_ = true;
                reset();
                break;
            case LoginWindow::kConnect:
                userStop_ = false;
                connectWithChecks();
                break;
            case LoginWindow::kMinimise:
                loginWindow_->showMinimized();
                break;
            case LoginWindow::kUseDriverBox:
                toggleUseDriver();
                break;
            case event::kViewerStartFailed:
                closeConnectingWindow();
                inform(text::k406ViewerNotStarted);
                // Still logged in, but with no window left the operator could not log out.
                loginWindow_->showCentred();
                break;
            case event::kSessionStarted:
                closeConnectingWindow();
                break;
            case event::kSessionEnded:
            case event::kConnectionLost:
            case event::kReplacedByAnotherOperator:
                endOfSession(code);
                break;
            case event::kMainServerUnreachable:
                inform(text::k408MainServerUnreachable);
                reset();
                break;
            case event::kGatewayFailed:
                reset();
                break;
            case event::kRelayReached:
            case event::kSecondMonitorRelayReached:
                if (connection_) {
                    // The argument is true for the second monitor's relay and false for the first
                    // one.
                    connection_->reportRelayConnected(code == event::kSecondMonitorRelayReached);
                }
                break;
            case event::kLoginAccepted:
                loginWindow_->hide();
                openConnectingWindow();
                break;
            case event::kConnectingClosed:
                connectingClosedByOperator();
                break;
            case event::kLoginFinished:
                rememberId();
                break;
            case event::kPasswordRefused:
                inform(text::k403WrongLogin);
                reset();
                // Must follow reset(): setConnecting(false) enables the fields and puts the focus
                // on the password, and this moves it on to the id.
                loginWindow_->idBox()->setFocus();
                break;
            case event::kAlreadyInUse:
                answerExistingLogin();
                break;
            case event::kRefused:
                showRefusal();
                break;
            case event::kSecondMonitor:
                if (connection_) {
                    connection_->startSecondMonitorViewer();
                }
                break;
            case event::kSecondMonitorEnded:
                tellViewer(event::kSecondMonitorEnded);
                break;
            case event::kPasswordTooShort:
                inform(text::k402PasswordTooShort);
                loginWindow_->passwordEdit()->setFocus();
                break;
            case event::kShowProcessList:
                showProcessList();
                break;
            case event::kRefreshProcessList:
                if (connection_) {
                    connection_->refreshProcessList();
                }
                break;
            case event::kKillProcess:
                // Both are needed: the process to end is read from the list window and the
                // connection carries the request.
                if (connection_ && processListWindow_) {
                    connection_->killRemoteProcess(processListWindow_->pendingKill());
                }
                break;
            default:
                break;
        }
    });
}

void LauncherShell::connectWithChecks() {
    // The length is counted in UTF-8 bytes: "abc" is refused, "abcd" goes on. The notice is
    // posted, so its message box opens in an event of its own, after this one has returned.
    if (loginWindow_->password().size() < kMinPassword) {
        post(commandMessage(event::kPasswordTooShort));
        return;
    }
    // Dropped before the new one is made; a plain assignment would build the new connection while
    // the old one still lived. Raising attempt_ makes background notices of the earlier attempt
    // stale.
    connection_.reset();
    ++attempt_;
    connection_ = std::make_unique<CMainServerConnection>(context_, CMainServerConnection::kServiceType, kViewerFile);
    connection_->setUseDriver(loginWindow_->useDriverBox()->isChecked());
    // Text longer than kMaxLoginText bytes is cut to that length; shorter text, even empty, passes
    // unchanged.
    const std::string id = loginWindow_->id().substr(0, CMainServerConnection::kMaxLoginText);
    const std::string password = loginWindow_->password().substr(0, CMainServerConnection::kMaxLoginText);
    // Switched before start(), so that a failure which leads to reset() undoes the connecting
    // state instead of being overwritten by it.
    loginWindow_->setConnecting(true);
    connection_->start(id, password);
}

// Ends the attempt but keeps the connection object until the next one. A non-null connection_
// therefore means that an attempt was made, not that it is still running. Works without a
// connection too, as when a handler fails before the first log-in.
void LauncherShell::reset() {
    if (connection_) {
        connection_->terminate();
    }
    loginWindow_->setConnecting(false);
}

void LauncherShell::endOfSession(int64_t code) {
    closeConnectingWindow();
    reset();
    // Two cases: a lost connection the operator did not ask for leaves a running viewer alone,
    // while every other end tells the viewer and shows the log-in window at once. With userStop_
    // true, kConnectionLost takes the first branch.
    if (code != event::kConnectionLost || userStop_) {
        tellViewer(event::kSessionEnded);
        loginWindow_->showCentred();
    } else {
        Log::write("서버 종료 인가?.\n");
        // A running viewer brings the window back when its session ends; with
        // none, the operator would be left without any window.
        if (!viewerWindowOpen()) {
            loginWindow_->showCentred();
        }
    }
    if (code == event::kReplacedByAnotherOperator) {
        inform(text::k407ReplacedByAnother, MessageBoxes::Icon::Warning);
    }
    Log::write("End Viewer");
}

void LauncherShell::rememberId() { loginSettings_.rememberLogin(loginWindow_->id()); }

// The click arrives as a command and the box is flipped here, then the new value is stored.
// setChecked() does not emit clicked(), so the change does not come back as another command.
void LauncherShell::toggleUseDriver() {
    QCheckBox* box = loginWindow_->useDriverBox();
    const bool wasChecked = box->isChecked();
    box->setChecked(!wasChecked);
    loginSettings_.storeUseDriver(!wasChecked);
}

void LauncherShell::askToQuit() {
    if (setup_.boxes.askYesNo(text::kCaption, text::k401QuitQuestion, MessageBoxes::Icon::Information)) {
        // The application's quit closes every window first: the log-in window must let it, or quitting stops there.
        loginWindow_->allowClosing();
        emit quitRequested();
    }
}

void LauncherShell::openConnectingWindow() {
    // The callback runs on another thread, so it only posts a code; the window itself is released
    // on this thread, in connectingClosedByOperator().
    connectingWindow_ = std::make_unique<ConnectingWindow>(art_, setup_.clock,
                                                           [this] { post(commandMessage(event::kConnectingClosed)); });
    connectingWindow_->showCentred();
}

void LauncherShell::closeConnectingWindow() {
    // While the operator's close waits, the window is left to it.
    if (connectingWindow_ && connectingWindow_->closeByProgram()) {
        connectingWindow_.reset();
    }
}

// Reached once the window's closing delay has run out. The log-in window comes back at once on
// both paths; only the end of the attempt differs.
void LauncherShell::connectingClosedByOperator() {
    connectingWindow_.reset();
    Log::write("연결중 윈도우를 유저가 닫았다.");
    if (!connection_) {
        reset();
        loginWindow_->showCentred();
        return;
    }
    // The viewer may take long to check in: the wait runs on the engine's
    // thread and this window thread goes on. The log-in ends once the viewer
    // has gone (the pipe must stay open until it checks in); until then the
    // window is shown in its connecting state, where Stop ends it at once.
    const uint64_t attempt = attempt_;
    // The callback is not on the window thread, so it queues reset() there instead of calling it.
    // It carries the attempt number it was made for.
    connection_->endViewerInBackground([this, attempt] {
        QMetaObject::invokeMethod(
            this,
            [this, attempt] {
                // If the window was closed during attempt 3 and the operator has connected again,
                // attempt_ is 4 and the notice is dropped; otherwise it would end the new log-in.
                if (attempt == attempt_) {
                    guard_.run("viewer ended", [this] { reset(); });
                }
            },
            Qt::QueuedConnection);
    });
    loginWindow_->showCentred();
}

// The first call builds, shows and places the window; while it is open, later calls only replace
// the names, so it stays where the operator moved it.
void LauncherShell::showProcessList() {
    if (!connection_) {
        return;
    }
    const std::vector<std::string> names = connection_->processNames();
    if (!processListWindow_) {
        processListWindow_ = std::make_unique<ProcessListWindow>(art_.processListIcon, setup_.boxes,
                                                                 [this](int code) { post(commandMessage(code)); });
        // Closing the list only closes the list: the session it belongs to goes on.
        connect(processListWindow_.get(), &QDialog::finished, this, [this] {
            // finished() is emitted by the dialog itself, so deleting it right here would destroy
            // it in the middle of its own call. The queued call deletes it after that has
            // returned.
            QMetaObject::invokeMethod(
                this, [this] { processListWindow_.reset(); }, Qt::QueuedConnection);
        });
        processListWindow_->showList(names);
        processListWindow_->show();
        // Beside the log-in window rather than over it: a log-in window that
        // comes back entirely covered by this one and is raised above it stays
        // black under X servers without a window manager (Xvfb). Placed once
        // shown, so that its frame counts.
        moveToRightOfWorkArea(*processListWindow_, kProcessListMargin);
        return;
    }
    processListWindow_->showList(names);
}

// "No" gives up this log-in and leaves the other one alone; "Yes" sends the wish to take over on
// the same connection, and the log-in goes on from there.
void LauncherShell::answerExistingLogin() {
    if (!setup_.boxes.askYesNo(text::kCaption, text::k404AlreadyInUse, MessageBoxes::Icon::Warning)) {
        reset();
        return;
    }
    if (connection_) {
        connection_->SendWantConnectCmd(true);
    }
}

void LauncherShell::showRefusal() {
    // The connection's own text is preferred; when it is empty or there is no connection, the
    // fixed text 405 is shown.
    const std::string message = connection_ ? connection_->messageText() : std::string();
    setup_.boxes.inform(text::kCaption, message.empty() ? text::k405NoComputerWaiting : message,
                        MessageBoxes::Icon::Information);
    reset();
}

void LauncherShell::inform(const char* message, MessageBoxes::Icon icon) {
    setup_.boxes.inform(text::kCaption, message, icon);
}

bool LauncherShell::viewerWindowOpen() const {
    try {
        return platform::findWindowByClass(window_name::kViewerClass).has_value();
    } catch (const Exception& e) {
        Log::write("windows not listed: %s", e.what());
        // A failed listing counts as no viewer, so endOfSession() shows the log-in window rather
        // than risk leaving the operator with none.
        return false;
    }
}

// Posts the code without waiting for an answer, and does nothing when no viewer is found. A
// failure is only logged, because endOfSession() still has to show the log-in window after this
// call.
void LauncherShell::tellViewer(uint32_t code) {
    try {
        if (const auto viewer = platform::findWindowByClass(window_name::kViewerClass)) {
            platform::WindowTarget(*viewer, setup_.clock).command(code, platform::Delivery::Post);
        }
    } catch (const Exception& e) {
        Log::write("viewer not told %u: %s", code, e.what());
    }
}

}  // namespace rurovaz::launcher
