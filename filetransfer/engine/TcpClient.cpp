/*
 * Runs one outgoing connection: the constructor connects, a thread reads packets and hands them to
 * session_, and requests from other threads go out through toPeers on the same connection. In the
 * relay role relayServerConnect must come first, because it writes the hand-shake and fixes the
 * version. Closing the connection is the way to end the thread, whichever side starts it.
 */
#include "filetransfer/engine/TcpClient.h"

#include "common/core/Log.h"
#include "filetransfer/engine/RelayHandshake.h"
#include "filetransfer/engine/WindowMessages.h"

namespace rurovaz::tobrel {

TcpClient::TcpClient(WindowSink& owner, ClientRole role, const std::string& host, uint16_t port,
                     const EngineSettings& settings)
    : owner_(owner), role_(role), settings_(settings), session_(owner, settings, role == ClientRole::Relay) {
    try {
        connection_ = Connection::connect(host, port, *settings_.clock, settings_.readTimeout);
        if (role_ == ClientRole::Direct) {
            // Asks for the drive list and tells the peer that this side speaks version 2.
            connection_->write(PacketHeader::make(kGetDrives, kCommand, settings_.askVersion).encode());
        }
    } catch (const Exception& error) {
        Log::write("cannot connect to %s:%u: %s", host.c_str(), port, error.what());
        // A failed first write drops the connection as well, so isConnected() is false in both
        // cases.
        connection_.reset();
    }
    // Comes last, so that run() finds connection_ in its final state. Without a connection run()
    // returns at once and posts no WM_PEER_GONE.
    resume();
}

TcpClient::~TcpClient() {
    if (isConnected()) {
        try {
            disconnect();
        } catch (const Exception& error) {
            Log::write("TTCPClient.Destroy : %s", error.what());
        }
    }
    // The thread uses members of this class, so it must have ended before they are destroyed.
    stopAndJoin();
}

void TcpClient::relayServerConnect(const RelayMarkers& markers, const std::string& id) {
    if (!isConnected()) {
        return;
    }
    const std::string handshake =
        relayHandshake(markers, settings_.appType == AppType::LunaroAppliance, id, settings_.codePage);
    Log::write("RELAY : %s", handshake.c_str());
    connection_->write(handshake);
    // Chosen after the write, so that no request can reach the relay ahead of the hand-shake. From
    // here on toPeers works without waiting for a header from the peer.
    session_.choose(2);
}

void TcpClient::toPeers(const Request& request) {
    // The shared copy keeps the object alive through the call. Before the version is known the
    // request is dropped silently.
    const std::shared_ptr<TcpCommonObject> object = session_.protocol();
    if (object && connection_) {
        request(*object, *connection_);
    }
}

void TcpClient::disconnect() {
    if (!connection_) {
        return;
    }
    // The notice goes only when no transfer is writing; closing ends such a transfer anyway.
    if (auto lock = connection_->tryLockWrites(); lock.owns_lock()) {
        try {
            toPeers([](TcpCommonObject& o, Connection& c) { o.disconnectSocket(c); });
        } catch (const Exception& error) {
            Log::write("disconnect notice not sent: %s", error.what());
        }
    }
    connection_->close();
}

void TcpClient::transferCancel() {
    if (const auto object = session_.protocol()) {
        object->setTransferCancel(true);
    }
}

void TcpClient::peerGone() {
    // The exchange lets one post through, however many exits of run() get here.
    if (!goneSent_.exchange(true)) {
        owner_.post(WindowMessage{WM_PEER_GONE, 0, 0, nullptr});
    }
}

void TcpClient::onStop() {
    if (connection_) {
        // Closing ends a wait or read in run(), which then sees that it is stopping.
        connection_->close();
    }
}

void TcpClient::run() {
    if (!connection_) {
        return;
    }
    Clock& clock = *settings_.clock;
    Clock::TimePoint quitTime = clock.now();
    while (!isStopping()) {
        if (!connection_->isOpen()) {
            peerGone();
            return;
        }
        if (clock.now() - quitTime > kKeepAliveAfter) {
            try {
                connection_->write(PacketHeader::keepAlive(kPing).encode());
            } catch (const Exception& error) {
                Log::write("QUIT");
                Log::write("keep-alive not sent: %s", error.what());
                peerGone();
                return;
            }
            quitTime = clock.now();
        }
        const Clock::Duration untilKeepAlive = quitTime + kKeepAliveAfter - clock.now();
        // The floor matters at the limit: after exactly two minutes the test above is not yet true
        // and the remaining time is 0, so the loop waits 1 ms instead of spinning.
        if (!connection_->waitInput(std::max(untilKeepAlive, Clock::Duration(std::chrono::milliseconds(1))))) {
            continue;
        }
        try {
            if (!session_.handleNextPacket(*connection_)) {
                // Not our protocol: the connection ends at once, so that a request
                // waiting for its answer does not wait for the read time-out.
                connection_->close();
                peerGone();
                return;
            }
        } catch (const std::exception& error) {
            if (!isStopping()) {
                Log::write("QUIT");
                Log::write("connection ended: %s", error.what());
            }
            connection_->close();
            peerGone();
            return;
        }
        // Taken after the handler, so a ten-minute transfer does not count as quiet time.
        quitTime = clock.now();
    }
}

}  // namespace rurovaz::tobrel
