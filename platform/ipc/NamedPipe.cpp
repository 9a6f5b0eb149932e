/*
 * Builds byte-stream pipes from a runtime socket path and the Unix socket helpers. The server
 * binds its listener once and then holds one client at a time: waitForClient, read and write on
 * that client, then disconnect or the next waitForClient. Reads and writes have no deadline, so a
 * silent peer can hold them until stop() is called.
 */
#include "platform/ipc/NamedPipe.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "common/core/Log.h"
#include "platform/ipc/IpcError.h"
#include "platform/ipc/RuntimeFolder.h"

namespace rurovaz::platform {

PipeServer::PipeServer(std::string_view name) : listener_(runtimeSocketPath(RuntimeArea::Pipe, name), SOCK_STREAM) {}

bool PipeServer::waitForClient() {
    disconnect();
    for (;;) {
        if (waitFor(listener_.fd(), POLLIN, &stop_, std::nullopt) == WaitResult::Stopped) {
            return false;
        }
        // The client may have gone again since the poll; acceptFrom then gives an empty descriptor
        // and the loop goes back to waiting.
        UniqueFd client = acceptFrom(listener_.fd());
        if (!client) {
            continue;
        }
        const uid_t user = peerUid(client.get());
        if (user != ::geteuid()) {
            Log::write("pipe %s: dropped a client of user %u", path().c_str(), user);
            continue;
        }
        client_ = std::move(client);
        return true;
    }
}

size_t PipeServer::read(void* buffer, size_t size) {
    if (!client_) {
        return 0;
    }
    return receiveSome(client_.get(), buffer, size, &stop_, std::nullopt);
}

void PipeServer::write(const void* data, size_t size) {
    if (!client_) {
        throw IpcError("pipe " + path().string() + " has no client", ENOTCONN);
    }
    sendAll(client_.get(), data, size, &stop_, std::nullopt);
}

void PipeServer::disconnect() { client_.reset(); }

PipeClient::PipeClient(std::string_view name)
    : fd_(connectTo(runtimeSocketPath(RuntimeArea::Pipe, name), SOCK_STREAM)) {}

void PipeClient::write(const void* data, size_t size) { sendAll(fd_.get(), data, size, &stop_, std::nullopt); }

size_t PipeClient::read(void* buffer, size_t size) {
    return receiveSome(fd_.get(), buffer, size, &stop_, std::nullopt);
}

}  // namespace rurovaz::platform
