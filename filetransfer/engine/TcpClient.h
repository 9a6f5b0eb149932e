#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/core/Thread.h"
#include "common/core/WindowSink.h"
#include "common/settings/ServiceSettings.h"
#include "filetransfer/engine/Connection.h"
#include "filetransfer/engine/PeerSession.h"
#include "filetransfer/engine/RemoteRequests.h"

namespace rurovaz::tobrel {

enum class ClientRole { Direct, Relay };

// The module as the client of one connection: straight to the peer (direct) or
// through a relay server. Its thread reads every packet and runs every parser,
// sends a keep-alive after two quiet minutes, and tells the window WM_PEER_GONE
// when the connection ends. Request operations run on the caller's thread.
class TcpClient final : public Thread, public RemoteRequests {
public:
    static constexpr Clock::Duration kKeepAliveAfter = std::chrono::minutes(2);

    // Connects at once; a failure leaves isConnected() false. In the direct role
    // the first header is a drive-list request carrying Version 2 (settings.askVersion).
    TcpClient(WindowSink& owner, ClientRole role, const std::string& host, uint16_t port,
              const EngineSettings& settings);
    ~TcpClient() override;

    bool isConnected() const { return connection_ && connection_->isOpen(); }

    // The relay hand-shake; then version 2 with the speed limit on.
    void relayServerConnect(const RelayMarkers& markers, const std::string& id);

    // Sends the disconnect notice and closes the connection.
    void disconnect();
    void transferCancel();

    std::shared_ptr<TcpCommonObject> protocol() const { return session_.protocol(); }

protected:
    void run() override;
    void onStop() override;

private:
    void toPeers(const Request& request) override;
    void peerGone();

    WindowSink& owner_;
    const ClientRole role_;
    const EngineSettings settings_;
    std::unique_ptr<Connection> connection_;
    PeerSession session_;
    std::atomic<bool> goneSent_{false};
};

}  // namespace rurovaz::tobrel
