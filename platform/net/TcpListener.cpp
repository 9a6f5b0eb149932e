#include "platform/net/TcpListener.h"

#include <fcntl.h>
#include <poll.h>

#include <cerrno>

#include "platform/net/Tcp.h"

namespace rurovaz::platform {

TcpListener::TcpListener(in_addr address, uint16_t port, int backlog) : socket_(listenTcp(address, port, backlog)) {
    // Non-blocking, so that a connection that vanishes between the wait and the
    // accept cannot leave the accept hanging.
    const int flags = ::fcntl(socket_.get(), F_GETFL);
    if (flags < 0 || ::fcntl(socket_.get(), F_SETFL, flags | O_NONBLOCK) != 0) {
        throw TcpError(TcpStep::Listen, "cannot listen", errno);
    }
    port_ = localPort(socket_.get());
}

UniqueFd TcpListener::accept(const StopSignal& stop) {
    for (;;) {
        WaitResult waited;
        try {
            waited = waitFor(socket_.get(), POLLIN, &stop, std::nullopt);
        } catch (const SystemError& error) {
            throw TcpError(TcpStep::Accept, "accept failed", error.errorNumber());
        }
        if (waited != WaitResult::Ready) {
            return {};
        }
        UniqueFd client = acceptTcp(socket_.get());
        if (client) {
            return client;
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            throw TcpError(TcpStep::Accept, "accept failed", errno);
        }
    }
}

}  // namespace rurovaz::platform
