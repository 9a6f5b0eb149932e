#pragma once

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/core/WindowSink.h"
#include "filetransfer/engine/Connection.h"
#include "filetransfer/engine/PeerSession.h"
#include "filetransfer/engine/RemoteRequests.h"
#include "platform/ipc/UnixSocket.h"

namespace rurovaz::tobrel {

// The module listening for its peer: one service thread per accepted
// connection, one protocol object shared by all of them, chosen by the first
// header. Requests go to every accepted connection in order; before the peer's
// first packet they do nothing.
class TcpServer final : public RemoteRequests {
public:
    // Called on a service thread when serving fails (the peer vanished, a broken
    // packet, an unknown version). Tobrel ends the process with exit code 1;
    // other users of the engine may just let the connection go.
    using FailureHandler = std::function<void(const std::string& reason)>;

    // Listens on `port` (0: any free port) of `bindAddress`; throws ConnectionError.
    TcpServer(WindowSink& owner, uint16_t port, const EngineSettings& settings, FailureHandler onFailure,
              const std::string& bindAddress = "0.0.0.0");
    // Serves a socket that listenOn() opened earlier.
    TcpServer(WindowSink& owner, platform::UniqueFd listener, const EngineSettings& settings, FailureHandler onFailure);
    // A socket listening on `port` (0: any free port) of `bindAddress`; throws ConnectionError.
    static platform::UniqueFd listenOn(uint16_t port, const std::string& bindAddress = "0.0.0.0");
    ~TcpServer();
    TcpServer(const TcpServer&) = delete;
    TcpServer& operator=(const TcpServer&) = delete;

    uint16_t port() const { return port_; }

    // Sends the disconnect notice on every connection, last first, and closes them.
    void disconnect();
    void transferCancel();

    std::shared_ptr<TcpCommonObject> protocol() const { return session_.protocol(); }

private:
    struct Peer {
        std::unique_ptr<Connection> connection;
        std::thread thread;
        std::atomic<bool> done{false};
    };

    void acceptLoop();
    void serve(Peer& peer);
    void toPeers(const Request& request) override;

    WindowSink& owner_;
    const EngineSettings settings_;
    FailureHandler onFailure_;
    PeerSession session_;
    platform::UniqueFd listener_;
    platform::StopSignal stop_;
    uint16_t port_ = 0;
    std::mutex peersMutex_;
    std::list<Peer> peers_;
    std::thread acceptThread_;
};

}  // namespace rurovaz::tobrel
