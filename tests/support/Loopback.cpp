#include "tests/support/Loopback.h"

#include <arpa/inet.h>

#include "platform/net/Tcp.h"

namespace rurovaz::test {

LoopbackListener listenOnLoopback(int backlog) {
    in_addr loopback{};
    loopback.s_addr = htonl(INADDR_LOOPBACK);
    LoopbackListener listener{platform::listenTcp(loopback, 0, backlog)};
    listener.port = platform::localPort(listener.socket.get());
    return listener;
}

// The listener is a temporary that goes before the caller gets the port, so another process may
// take the port in between.
uint16_t freeLoopbackPort() { return listenOnLoopback().port; }

}  // namespace rurovaz::test
