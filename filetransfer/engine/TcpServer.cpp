/*
 * Accepts peers on a listening socket and serves each on its own thread, with one session shared
 * by them all. The accept thread adds entries to the peer list and later joins and removes those
 * marked done. Calls from outside reach the peers through that list, and peersMutex_ keeps a
 * connection from being released while they use it. Shutting down stops the accepting first, then
 * closes the connections and waits for their threads.
 */
#include "filetransfer/engine/TcpServer.h"

#include <poll.h>

#include <cerrno>

#include "common/core/Log.h"
#include "filetransfer/engine/WindowMessages.h"
#include "platform/net/Tcp.h"

namespace rurovaz::tobrel {

// Runs before any member is built, as an argument of the delegating constructor. Platform errors
// become ConnectionError with the error number kept.
platform::UniqueFd TcpServer::listenOn(uint16_t port, const std::string& bindAddress) {
    const auto address = platform::parseIpv4(bindAddress);
    if (!address) {
        throw ConnectionError("not an IPv4 address to listen on: " + bindAddress, EINVAL);
    }
    try {
        return platform::listenTcp(*address, port, 8);
    } catch (const platform::TcpError& error) {
        throw ConnectionError("cannot listen on " + bindAddress + ":" + std::to_string(port), error.errorNumber());
    }
}

TcpServer::TcpServer(WindowSink& owner, uint16_t port, const EngineSettings& settings, FailureHandler onFailure,
                     const std::string& bindAddress)
    : TcpServer(owner, listenOn(port, bindAddress), settings, std::move(onFailure)) {}

TcpServer::TcpServer(WindowSink& owner, platform::UniqueFd listener, const EngineSettings& settings,
                     FailureHandler onFailure)
    : owner_(owner),
      settings_(settings),
      onFailure_(std::move(onFailure)),
      session_(owner, settings, false),
      listener_(std::move(listener)) {
    // Asked of the socket, not copied from the argument: with port 0 the system picks the number.
    port_ = platform::localPort(listener_.get());
    acceptThread_ = std::thread([this] { acceptLoop(); });
}

TcpServer::~TcpServer() {
    stop_.signal();
    // Joined first, so that no new peer can enter the list while it is emptied below.
    acceptThread_.join();
    std::list<Peer> peers;
    {
        std::lock_guard guard(peersMutex_);
        for (Peer& peer : peers_) {
            if (peer.connection) {
                peer.connection->close();
            }
        }
        // The threads are joined outside the lock because serve() needs peersMutex_ to finish.
        // Swapping lists leaves the entries where they are, so each thread's reference to its Peer
        // stays valid.
        peers.swap(peers_);
    }
    for (Peer& peer : peers) {
        peer.thread.join();
    }
}

void TcpServer::acceptLoop() {
    for (;;) {
        if (platform::waitFor(listener_.get(), POLLIN, &stop_, std::nullopt) != platform::WaitResult::Ready) {
            return;
        }
        platform::UniqueFd socket = platform::acceptTcp(listener_.get());
        if (!socket) {
            Log::write("accept failed: errno %d", errno);
            continue;
        }
        owner_.post(WindowMessage{WM_PEER_CONNECTED, 0, 0, nullptr});
        std::lock_guard guard(peersMutex_);
        // Connections that have ended leave the list here, so a long-running server does not grow.
        for (auto old = peers_.begin(); old != peers_.end();) {
            if (old->done) {
                old->thread.join();
                old = peers_.erase(old);
            } else {
                ++old;
            }
        }
        Peer& peer = peers_.emplace_back();
        peer.connection = std::make_unique<Connection>(std::move(socket), *settings_.clock, settings_.readTimeout);
        // The thread keeps a reference to its entry, which holds because list entries do not move
        // when others are added or erased. The connection must be set before the thread starts.
        peer.thread = std::thread([this, &peer] { serve(peer); });
    }
}

void TcpServer::serve(Peer& peer) {
    try {
        while (session_.handleNextPacket(*peer.connection)) {
        }
        // A header of another protocol: what follows cannot be read either.
        Log::write("the peer does not speak this protocol; its connection is closed");
    } catch (const std::exception& error) {
        // A connection that is already closed, as after disconnect() or in the destructor, ends
        // here without a failure report.
        if (peer.connection->isOpen()) {
            Log::write("serving the peer failed: %s", error.what());
            peer.connection->close();
            if (onFailure_) {
                onFailure_(error.what());
            }
        }
    }
    session_.reset();
    {
        // The socket is given back now, not when the next peer arrives.
        std::lock_guard guard(peersMutex_);
        peer.connection.reset();
    }
    owner_.post(WindowMessage{WM_PEER_GONE, 0, 0, nullptr});
    // Must stay after the last use of peersMutex_: acceptLoop() joins a done thread while holding
    // that mutex, and would wait forever for one that still needed it.
    peer.done = true;
}

void TcpServer::toPeers(const Request& request) {
    // The shared pointer keeps the protocol object alive for the whole loop, even if the session
    // drops it meanwhile. Without a protocol object nothing is sent.
    const std::shared_ptr<TcpCommonObject> object = session_.protocol();
    if (!object) {
        return;
    }
    std::lock_guard guard(peersMutex_);
    for (Peer& peer : peers_) {
        if (peer.connection && peer.connection->isOpen()) {
            request(*object, *peer.connection);
        }
    }
}

void TcpServer::disconnect() {
    const std::shared_ptr<TcpCommonObject> object = session_.protocol();
    std::lock_guard guard(peersMutex_);
    for (auto peer = peers_.rbegin(); peer != peers_.rend(); ++peer) {
        if (!peer->connection) {
            continue;
        }
        // Only tries the lock, so a long write in progress cannot hold up the disconnect. In that
        // case, or without a protocol object, the connection is closed without notice.
        if (auto lock = peer->connection->tryLockWrites(); lock.owns_lock() && object) {
            try {
                object->disconnectSocket(*peer->connection);
            } catch (const Exception& error) {
                Log::write("disconnect notice not sent: %s", error.what());
            }
        }
        peer->connection->close();
    }
}

void TcpServer::transferCancel() {
    // Does not take peersMutex_, so a cancel gets through while toPeers() is still busy with a
    // request.
    if (const auto object = session_.protocol()) {
        object->setTransferCancel(true);
    }
}

}  // namespace rurovaz::tobrel
