#pragma once

#include <filesystem>
#include <string_view>

#include "platform/ipc/UnixSocket.h"

// Named pipes "\\.\pipe\NAME", as Unix stream sockets at <runtime>/pipe/NAME.
// Like a byte-mode pipe: a byte stream without message boundaries, one client
// served at a time.
namespace rurovaz::platform {

class PipeServer {
public:
    // Creates the pipe. Names may keep their "\\.\pipe\" prefix. A socket file left
    // by a dead process is replaced; a pipe another live process serves is refused
    // (IpcError, EADDRINUSE). Throws UnsafeRuntimeFolder or IpcError (errno).
    explicit PipeServer(std::string_view name);
    PipeServer(const PipeServer&) = delete;
    PipeServer& operator=(const PipeServer&) = delete;

    // Waits for the next client; false when stopped. Drops a client of another
    // user (with a log line) and goes on waiting. A client still connected is
    // disconnected first.
    bool waitForClient();
    // What one read of the client gives, at most `size` bytes; 0 when the client has
    // closed its end, when stopped, or with no client. Throws IpcError on failure.
    size_t read(void* buffer, size_t size);
    // Writes all of `data` to the client; throws IpcError (ECANCELED when stopped).
    void write(const void* data, size_t size);
    void disconnect();

    // Ends every wait, now and later, from any thread.
    void stop() { stop_.signal(); }
    bool isStopped() const { return stop_.isSignalled(); }

    const std::filesystem::path& path() const { return listener_.path(); }

private:
    StopSignal stop_;
    BoundSocket listener_;
    UniqueFd client_;
};

class PipeClient {
public:
    // Opens a pipe that a server has created. Throws IpcError carrying errno
    // (ENOENT when there is no such pipe, ECONNREFUSED when its server is gone).
    explicit PipeClient(std::string_view name);

    // Writes all of `data`; throws IpcError (EPIPE when the server has gone).
    void write(const void* data, size_t size);
    // Blocks for what one read gives, at most `size` bytes; 0 when the server closed
    // its end or the client was stopped. Throws IpcError on failure.
    size_t read(void* buffer, size_t size);

    // Ends a blocking read or write from another thread; the pipe stays unusable.
    void stop() { stop_.signal(); }

private:
    StopSignal stop_;
    UniqueFd fd_;
};

}  // namespace rurovaz::platform
