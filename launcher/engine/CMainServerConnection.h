#pragma once

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "common/contracts/LauncherEventCodes.h"
#include "common/core/Clock.h"
#include "common/core/Thread.h"
#include "common/core/WindowSink.h"
#include "common/frame/FrameCodec.h"
#include "common/settings/ServiceSettings.h"
#include "launcher/engine/MainServerFrames.h"
#include "launcher/engine/RemoteProcessList.h"
#include "launcher/engine/SessionState.h"
#include "launcher/engine/ViewerArguments.h"
#include "platform/registry/RegistryStore.h"
#include "platform/system/LocalAddress.h"
#include "service/GatewayLookup.h"
#include "service/ServerChannel.h"

namespace rurovaz::launcher {

class FileModuleWatch;
class KeepAlive;
class LauncherPipeServer;
class ListeningTest;
class ProgramRunner;

// What a connection takes from the program around it.
struct LauncherContext {
    WindowSink& window;
    const ServiceSettings& settings;
    platform::RegistryStore registry;
    ProgramRunner& programs;
    Clock& clock = Clock::system();
    std::filesystem::path handOverFile;
    // This PC's address by the adapter rule; asked once per connection.
    std::function<std::string()> localAddress = [] { return platform::localAddress(); };
    // Where the listening test listens: any local address in the field.
    std::string listenAddress = "0.0.0.0";
    // How long a viewer started in listening mode may take to open its daemon window.
    std::chrono::milliseconds daemonWaitLimit{30000};
};

// The launcher's one connection to the main server for one log-in attempt:
// gateway lookup, log-in, keep-alive, the commands of the main server, the
// pipe the started viewer checks in on, and every event code for the window.
class CMainServerConnection : public Thread, private MainServerCommands {
public:
    static constexpr int kServiceType = 3;

    // Does not connect; starts the launcher pipe's server at once.
    CMainServerConnection(LauncherContext& context, int serviceType, std::string viewerFileName);
    ~CMainServerConnection() override;

    // The log-in ID and the password are held in 32-byte fields.
    static constexpr size_t kMaxLoginText = 31;

    // Stores the log-in (each text cut to kMaxLoginText) and starts the
    // connection thread; false when it ran before.
    bool start(std::string_view id, std::string_view password);
    // Ends the connection: log-out when connected, every helper thread stopped.
    void terminate() { requestStop(); }

    // The log-in (code 670); `force` ends another operator's session.
    void SendWantConnectCmd(bool force);
    void SendLogOutCmd();

    // Window-thread operations.
    void refreshProcessList();                        // event 1066
    void killRemoteProcess(const std::string& name);  // event 1067
    void startSecondMonitorViewer();                  // event 1056
    void reportRelayConnected(bool secondMonitor);    // events 1038 and 1057
    void endViewer();                                 // event 1041
    // Event 1041 off the calling thread: endViewer() on a helper thread of its
    // own (its wait for the check-in ends at once when the connection stops),
    // then `ended` on that thread. The caller returns at once; a second call
    // while one runs waits for the first.
    void endViewerInBackground(std::function<void()> ended);

    void setUseDriver(bool on) { session_.useDriver = on; }
    void setViewConnectedWindow(bool on) { viewConnectedWindow_ = on; }

    int serviceType() const { return serviceType_; }
    const std::string& pipeId() const { return pipeId_; }
    const std::string& paddedId() const { return paddedId_; }
    const std::string& passwordDigest() const { return passwordDigest_; }
    const std::string& gatewayAddress() const { return gateway_.gatewayAddress(); }
    std::string messageText() const;
    bool isLoggedIn() const { return session_.loggedIn.load(); }
    bool isViewerStarted() const { return session_.viewerStarted.load(); }
    bool isViewerAccepted() const { return session_.viewerAccepted.load(); }
    std::vector<std::string> processNames() const { return processes_.names(); }

    // The password's MD5 digest as 32 lower-case hexadecimal digits.
    static std::string digestHex(std::string_view password);

protected:
    void onStop() override;
    void run() override;

private:
    void connectToMainServer();
    void receiveLoop();
    // What the main server's frames ask for.
    void loginAccepted(bool late, const std::string& ownOuterAddress, const std::string& agentAddress) override;
    void loginRefused(const std::string& shownText) override;
    void loginInUse() override;
    void startViewer(ViewerMode mode) override;
    void connectMe(const std::optional<std::string>& agentOuterAddress) override;
    void showProcessList(const std::string& body) override;
    void processKilled() override;
    void startFileModule() override;

    void startListeningTest();
    bool launchViewer(const std::string& arguments);
    void announceListeningViewer();
    void startKeepAlive();
    void sendDirectTestReport();
    void sendTryConnectMe();
    std::string useDriverText() const { return session_.useDriver ? "1" : "0"; }
    ViewerAddressing addressing() const;
    void post(int64_t code) { context_.window.post(commandMessage(code)); }
    // Checks `done` at least every `interval` until it holds or `limit` has
    // passed on the clock; returns how many waits were needed.
    int pollUntil(std::chrono::milliseconds interval, std::chrono::milliseconds limit,
                  const std::function<bool()>& done);
    void notifyWaiters();

    LauncherContext& context_;
    const int serviceType_;
    const std::string viewerFileName_;
    const std::string pipeId_;
    SessionState session_;
    service::ServerChannel channel_;
    service::GatewayLookup gateway_;
    RemoteProcessList processes_;

    std::string paddedId_;
    std::string password_;
    std::string passwordDigest_;
    std::string localAddress_;

    mutable std::mutex fieldsMutex_;  // the addresses and texts below
    service::ServerAddresses servers_;
    std::string ownOuterAddress_;
    bool behindNat_ = false;
    std::string agentAddress_;
    std::string agentOuterAddress_;
    std::string messageText_;

    std::atomic<bool> started_{false};
    std::atomic<bool> viewConnectedWindow_{true};

    std::mutex waitMutex_;
    std::condition_variable waitChanged_;

    std::mutex helpersMutex_;  // the helper threads
    std::unique_ptr<KeepAlive> keepAlive_;
    std::unique_ptr<ListeningTest> listeningTest_;
    std::unique_ptr<FileModuleWatch> fileModuleWatch_;
    std::unique_ptr<Thread> viewerEnd_;
    std::unique_ptr<LauncherPipeServer> pipeServer_;
};

}  // namespace rurovaz::launcher
