#pragma once

#include <QObject>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "common/core/HandlerGuard.h"
#include "common/core/WindowSink.h"
#include "launcher/engine/CMainServerConnection.h"
#include "launcher/engine/Firewall.h"
#include "launcher/engine/LoginSettings.h"
#include "launcher/ui/ConnectingWindow.h"
#include "launcher/ui/LauncherArt.h"
#include "launcher/ui/LoginWindow.h"
#include "launcher/ui/MessageBoxes.h"
#include "launcher/ui/ProcessListWindow.h"
#include "platform/ipc/WindowEndpoint.h"

namespace rurovaz::launcher {

// What the launcher's shell is built from: the program's folder and
// settings, and everything a test replaces.
struct ShellSetup {
    const ServiceSettings& settings;
    std::filesystem::path programFolder;
    std::filesystem::path handOverFile;
    platform::RegistryStore registry;
    ProgramRunner& programs;
    MessageBoxes& boxes;
    FirewallPolicy& firewall;
    Clock& clock = Clock::system();
    std::function<std::string()> localAddress = [] { return platform::localAddress(); };
    std::string viewerVersion;
};

// The launcher's application object on the window thread: the log-in window,
// the connecting and process list windows, the connection of the current
// log-in attempt, and every event code that reaches the window of class
// "Lanmara" (from the connection's threads, the viewer, the pipe's "MyMsg"
// and the file-module watch). Each code is handled here, one at a time.
class LauncherShell : public QObject, public WindowSink, private platform::WindowHandler {
    Q_OBJECT
public:
    explicit LauncherShell(ShellSetup setup);
    ~LauncherShell() override;

    // Shows the log-in window centred on the work area.
    void show();
    // One event code, on the window thread.
    void handleEvent(int64_t code);

    void post(WindowMessage message) override;
    int64_t send(WindowMessage message) override;

    LoginWindow& loginWindow() { return *loginWindow_; }
    ConnectingWindow* connectingWindow() const { return connectingWindow_.get(); }
    ProcessListWindow* processListWindow() const { return processListWindow_.get(); }
    CMainServerConnection* connection() const { return connection_.get(); }
    const LoginSettings& loginSettings() const { return loginSettings_; }
    bool userStopped() const { return userStop_; }

signals:
    // The operator confirmed closing the launcher.
    void quitRequested();

private:
    // platform::WindowHandler: requests to the "Lanmara" window from other programs.
    void onCommand(uint32_t id) override;
    void onUserMessage(uint32_t message, int64_t parameter) override;
    int64_t onCopyData(uint32_t tag, std::span<const uint8_t> data) override;
    void onBringToFront() override;
    void onClose() override;

    void connectWithChecks();
    void reset();
    void endOfSession(int64_t code);
    void rememberId();
    void toggleUseDriver();
    void askToQuit();
    void openConnectingWindow();
    void closeConnectingWindow();
    void connectingClosedByOperator();
    void showProcessList();
    void answerExistingLogin();
    void showRefusal();
    void inform(const char* message, MessageBoxes::Icon icon = MessageBoxes::Icon::Information);
    // Passes the code to the viewer's window, when there is one.
    void tellViewer(uint32_t code);
    bool viewerWindowOpen() const;

    ShellSetup setup_;
    LauncherContext context_;
    LauncherArt art_;
    LoginSettings loginSettings_;
    HandlerGuard guard_{[this] { reset(); }};
    std::unique_ptr<LoginWindow> loginWindow_;
    std::unique_ptr<ConnectingWindow> connectingWindow_;
    std::unique_ptr<ProcessListWindow> processListWindow_;
    std::unique_ptr<CMainServerConnection> connection_;
    std::unique_ptr<platform::WindowEndpoint> endpoint_;
    bool userStop_ = false;
    uint64_t attempt_ = 0;  // counts log-in attempts, so a late notice of an older one is dropped
};

}  // namespace rurovaz::launcher
