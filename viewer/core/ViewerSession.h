#pragma once

#include <atomic>
#include <memory>

#include "common/cipher/SealedCipher.h"
#include "common/core/Thread.h"
#include "common/settings/ServiceSettings.h"
#include "viewer/core/Framebuffer.h"
#include "viewer/core/LauncherLink.h"
#include "viewer/core/RfbSession.h"
#include "viewer/core/TcpConnection.h"
#include "viewer/core/ViewerPipeServer.h"

namespace rurovaz::viewer {

// The viewer's session object: the connection, the cipher, the framebuffer
// and the RFB session, run on the session thread once the connection exists.
// Destroying it tears the session down in order: keep-alive, socket, the end
// code to the launcher, the launcher pipe, then the session thread.
class ViewerSession final : public Thread {
public:
    struct Links {
        LauncherEvents& launcher;
        LauncherPipe* launcherPipe = nullptr;  // none in sub-monitor mode
        SessionFeatures& features;
        WindowSink& frame;
        Clock& clock;
        PasswordSource* passwords = nullptr;  // a standard session's, when its server may want one
    };

    ViewerSession(SessionConfig config, const CipherConstants& cipher, Links links);
    ~ViewerSession() override;

    // Direct or relay: connects (throws with the failure text); in relay mode
    // sends the relay hand-shake and tells the launcher. Does not resume.
    void connect(const std::string& host, uint16_t port, const RelayMarkers& markers);
    // Listening mode: the agent has dialled in.
    void adopt(platform::UniqueFd socket);

    // The launcher ordered the close: no end code is sent to it.
    void closedByLauncher() { launcherClosed_ = true; }

    // Whether a viewer for the second monitor runs beside this one; the launcher reports its end.
    void setSubMonitorViewer(bool running) { subMonitorViewer_ = running; }
    bool hasSubMonitorViewer() const { return subMonitorViewer_; }
    // The second monitor in another window (two monitors only): this one shows the main monitor, the launcher
    // starts the other viewer.
    void showSecondMonitorElsewhere();

    bool accepted() const { return accepted_; }
    RfbSession& rfb() { return *rfb_; }
    Framebuffer& framebuffer() { return framebuffer_; }
    TcpConnection& connection() { return connection_; }
    // The viewer's own pipe; none for a sub-monitor viewer.
    ViewerPipeServer* pipeServer() { return pipeServer_.get(); }
    const SessionConfig& config() const { return config_; }

protected:
    void onStop() override;
    void run() override;

private:
    const SessionConfig config_;
    Links links_;
    TcpConnection connection_;
    SealedCipher cipher_;
    Framebuffer framebuffer_;
    std::unique_ptr<RfbSession> rfb_;
    std::unique_ptr<ViewerPipeServer> pipeServer_;
    std::atomic<bool> connected_{false};
    std::atomic<bool> accepted_{false};
    std::atomic<bool> launcherClosed_{false};
    std::atomic<bool> subMonitorViewer_{false};
};

}  // namespace rurovaz::viewer
