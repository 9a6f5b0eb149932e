/*
 * Serves one incoming sound call on two threads. The constructor opens the listener and starts the
 * peer's thread, which accepts, creates the stream and the session and only then sets success_;
 * that flag hands both objects over to the sending loop in TcpServer::run. From then on the peer's
 * thread reads and the server's thread writes on the same stream. The window learns of a lost
 * connection from the peer's thread alone.
 */
#include "voice/engine/TcpServer.h"

#include "common/core/Log.h"
#include "platform/net/Tcp.h"
#include "voice/engine/PacketReceiver.h"
#include "voice/engine/SoundWire.h"
#include "voice/engine/WindowMessages.h"

namespace rurovaz::ambrix {

TcpServer::TcpServer(const StartupType& startup, const SoundConfig& config, WindowSink& window, SoundDevices& devices,
                     Clock& clock)
    : startup_(startup),
      config_(config),
      window_(window),
      devices_(devices),
      clock_(clock),
      event_(Event::Reset::Manual, clock) {
    Log::write("SOUND OBJECT CREATE");
    try {
        if (startup.port() < 0 || startup.port() > 0xFFFF) {
            throw StreamError("port out of range", EINVAL, StreamFault::Other);
        }
        listener_ = std::make_unique<platform::TcpListener>(
            listenForPeer(startup.connectIp(), static_cast<uint16_t>(startup.port())));
        // Read back from the listener, since a requested port of 0 is replaced by one that was
        // picked.
        port_ = listener_->port();
    } catch (const StreamError& e) {
        Log::write("TCPServer Exception : %s", e.what());
        return;
    }
    peer_.resume();
}

TcpServer::~TcpServer() {
    // Both threads must have ended before the session goes, as one sends from it and the other
    // feeds its player.
    stopAndJoin();
    stopAccepting_.signal();
    peer_.requestStop();
    peer_.join();
    session_.reset();
}

void TcpServer::Peer::onStop() {
    // Wakes a thread still waiting in accept(); aborting the stream below does the same for one
    // blocked in a read.
    server_.stopAccepting_.signal();
    // The stream is made before success is set; the destructor joins this thread first.
    if (server_.success_.load()) {
        server_.stream_->abort();
    }
}

void TcpServer::Peer::run() {
    platform::UniqueFd socket;
    try {
        socket = server_.listener_->accept(&server_.stopAccepting_, std::nullopt);
    } catch (const platform::TcpError& e) {
        Log::write("TCPServer Exception : %s", e.what());
        return;
    }
    // No socket means there is no peer to serve, as when the stop signal ended the wait.
    if (!socket) {
        return;
    }
    // One peer: nobody else is accepted.
    server_.listener_.reset();
    server_.stream_ = std::make_unique<SoundStream>(std::move(socket), server_.clock_, std::nullopt);
    try {
        const RolePlan plan = RolePlan::of(server_.startup_.moduleType(), server_.startup_.functionType(),
                                           server_.devices_.hasLoopback());
        server_.session_ = std::make_unique<SoundSession>(plan, server_.devices_, server_.event_, server_.window_,
                                                          server_.config_.sound.packetSize);
    } catch (const Exception& e) {
        Log::write("TCPServer Exception : %s", e.what());
        return;
    }
    // A stop requested before this store found success_ false and left the stream alone, hence the
    // second look at isStopping(). A later stop sees the flag and aborts the stream.
    server_.success_ = true;
    if (isStopping()) {
        return;
    }
    serve();
    // Reached after a failed hand-shake too. When the module itself is stopping, the window is not
    // told.
    if (!isStopping()) {
        server_.window_.post(plainMessage(kSocketClosedMessage));
    }
}

bool TcpServer::Peer::readHandshake() {
    // Its length follows from our own CID, as the client built it.
    const size_t length =
        soundHandshake(server_.config_.markers, server_.startup_.qoraCid(), server_.config_.codePage).size();
    Log::write("길이 : %zu", length);
    std::string handshake(length, '\0');
    try {
        server_.stream_->readExact(handshake.data(), handshake.size());
    } catch (const StreamError& e) {
        Log::write("Server : %s", e.what());
        return false;
    }
    Log::write("접속정보 수신완료 : ");
    return true;
}

void TcpServer::Peer::serve() {
    if (!readHandshake()) {
        return;
    }
    SoundStream& stream = *server_.stream_;
    // Built whether or not the role has a player, because reading is how this side notices that
    // the connection ended.
    PacketReceiver receiver(stream, server_.session_->player(), PacketReceiver::kServerTexts);
    while (!isStopping()) {
        Log::write("ServerSocket Execute : %zu", stream.pendingBytes());
        // Any failed read ends the connection.
        if (receiver.receiveOne()) {
            return;
        }
    }
}

void TcpServer::run() {
    while (!isStopping()) {
        const bool signalled = event_.wait(kEventWait);
        if (isStopping()) {
            return;
        }
        // Until the flag is set, session_ and stream_ belong to the peer's thread and must not be
        // touched here. Pending packets are also looked for after a wait that timed out.
        if (success_.load()) {
            // A connection that ended is reported by the peer's thread.
            if (session_->sendPending(*stream_, "Server.FSoundCaptureUnderVista")) {
                return;
            }
        }
        // After a time-out the event is left alone, so that a signal raised since then still ends
        // the next wait.
        if (signalled) {
            event_.reset();
        }
    }
}

}  // namespace rurovaz::ambrix
