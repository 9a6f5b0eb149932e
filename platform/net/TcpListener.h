#pragma once

#include <netinet/in.h>

#include <cstdint>

#include "platform/ipc/UnixSocket.h"

namespace rurovaz::platform {

// A listening TCP socket whose wait for the next connection a stop signal ends.
class TcpListener {
public:
    // Listens on `address`:`port` (port 0 takes a free port, see port()).
    // Throws TcpError (Socket, Bind or Listen).
    TcpListener(in_addr address, uint16_t port, int backlog);

    uint16_t port() const { return port_; }

    // The next connection (a blocking socket), or an empty descriptor once `stop`
    // is signalled. Throws TcpError (Accept) when the listening socket fails.
    UniqueFd accept(const StopSignal& stop);

private:
    UniqueFd socket_;
    uint16_t port_ = 0;
};

}  // namespace rurovaz::platform
