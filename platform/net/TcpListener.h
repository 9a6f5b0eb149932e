#pragma once

#include <netinet/in.h>

#include <chrono>
#include <cstdint>
#include <optional>

#include "platform/ipc/UnixSocket.h"
#include "platform/net/Tcp.h"

namespace rurovaz::platform {

// A listening TCP socket whose wait for a connection ends at a deadline on the
// project's clock or at a stop signal.
class TcpListener {
public:
    // Listens (SO_REUSEADDR) on `address`:`port`; port 0 takes a free port.
    // Throws TcpError (Socket, Bind or Listen).
    TcpListener(in_addr address, uint16_t port, int backlog);

    uint16_t port() const { return localPort(socket_.get()); }
    // Turns Nagle's delay off for the accepted connections; false (errno set) when refused.
    bool setNoDelay();
    // Hands a connection over only once the peer's first bytes have arrived (or
    // `limit` has passed), so that a short wait for them is not lost to
    // scheduling; false (errno set) when the system refused.
    bool deferAcceptUntilData(std::chrono::seconds limit);

    // The next connection; empty when the deadline passed or `stop` was
    // signalled first. Throws TcpError (step Wait) when the wait or the accept fails.
    UniqueFd accept(const StopSignal* stop, const std::optional<Deadline>& deadline);

private:
    UniqueFd socket_;
};

}  // namespace rurovaz::platform
