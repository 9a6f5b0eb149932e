#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/settings/ServiceSettings.h"

namespace rurovaz::relay {

// Which start marker opened a hand-shake.
enum class HandshakeKind { Default, KindV, KindS };

struct Handshake {
    HandshakeKind kind = HandshakeKind::Default;
    std::string id;  // the 11 characters between the markers
};

// Every client's hand-shake is 51 bytes: default start marker (20), ID (11),
// end marker (20); or kind-V/S start marker (21), ID (11) and the first 19
// characters of the long end marker.
constexpr size_t kHandshakeSize = 51;

// Nothing when the bytes are no hand-shake of any kind.
std::optional<Handshake> parseHandshake(const std::string& bytes, const RelayMarkers& markers);

// The relay server stand-in: pairs two connections whose hand-shakes name the
// same kind and ID and passes bytes both ways unchanged; it writes nothing of
// its own. A connection whose hand-shake is wrong is closed.
class RelayServer {
public:
    // Listens on bindAddress:port (port 0: any free port).
    RelayServer(RelayMarkers markers, uint16_t port, const std::string& bindAddress = "127.0.0.1");
    ~RelayServer();
    RelayServer(const RelayServer&) = delete;
    RelayServer& operator=(const RelayServer&) = delete;

    uint16_t port() const { return port_; }
    // How many pairs have been joined so far.
    int pairCount() const;
    void stop();

private:
    void acceptLoop();
    void serve(int fd);
    static void pump(int first, int second);

    RelayMarkers markers_;
    int listenFd_ = -1;
    uint16_t port_ = 0;

    mutable std::mutex mutex_;
    bool stopping_ = false;
    std::map<std::string, int> waiting_;  // kind + ID -> the first connection
    std::vector<int> open_;               // every connection, shut down on stop
    std::vector<std::thread> workers_;
    int pairs_ = 0;
    std::thread acceptor_;
};

}  // namespace rurovaz::relay
