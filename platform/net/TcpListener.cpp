/*
 * Opens a listening socket in the constructor and hands out its connections one at a time:
 * accept() first waits on the socket, then takes the connection.
 */
#include "platform/net/TcpListener.h"

#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>

namespace rurovaz::platform {

TcpListener::TcpListener(in_addr address, uint16_t port, int backlog) : socket_(listenTcp(address, port, backlog)) {}

bool TcpListener::setNoDelay() { return platform::setNoDelay(socket_.get()); }

bool TcpListener::deferAcceptUntilData(std::chrono::seconds limit) {
    const int seconds = static_cast<int>(limit.count());
    // False means the system refused the option; errno then holds the reason.
    return ::setsockopt(socket_.get(), IPPROTO_TCP, TCP_DEFER_ACCEPT, &seconds, sizeof seconds) == 0;
}

UniqueFd TcpListener::accept(const StopSignal* stop, const std::optional<Deadline>& deadline) {
    WaitResult waited;
    try {
        waited = waitFor(socket_.get(), POLLIN, stop, deadline);
    } catch (const SystemError& error) {
        throw TcpError(TcpStep::Wait, "cannot wait for a connection", error.errorNumber());
    }
    // A stop and a passed deadline both end here, so the empty descriptor alone does not tell the
    // caller which of them ended the wait.
    if (waited != WaitResult::Ready) {
        return UniqueFd();
    }
    UniqueFd connection = acceptTcp(socket_.get());
    if (!connection) {
        throw TcpError(TcpStep::Accept, "cannot accept a connection", errno);
    }
    return connection;
}

}  // namespace rurovaz::platform
