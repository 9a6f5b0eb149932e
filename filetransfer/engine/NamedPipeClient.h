#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/ipc/NamedPipe.h"

namespace rurovaz::tobrel {

// A client of the pipe the viewer serves: it writes its texts in the legacy
// code page as zero-filled blocks; a read thread hands every text the viewer
// writes to onReadFromServer. Used once at start-up to fetch the command line.
class NamedPipeClient {
public:
    std::function<void()> onConnected;
    std::function<void()> onDisconnected;
    std::function<void(const std::string& text)> onReadFromServer;  // on the read thread, one call per text
    std::function<void(int errorCode, const std::string& text)> onError;

    NamedPipeClient(std::string pipeName, std::string codePage);
    ~NamedPipeClient();
    NamedPipeClient(const NamedPipeClient&) = delete;
    NamedPipeClient& operator=(const NamedPipeClient&) = delete;

    const std::string& pipeName() const { return pipeName_; }
    // A different name disconnects first; the same name changes nothing.
    void setPipeName(const std::string& name);
    std::string localPipeName() const { return "\\\\.\\pipe\\" + pipeName_; }
    bool connected() const { return connected_.load(); }

    // Opens the pipe, sends `clientMessage` and starts reading; false when
    // already connected or the pipe cannot be opened (onError is told).
    bool connect(const std::string& clientMessage);
    // At most 1,023 bytes of the text, in one block.
    bool sendToServer(const std::string& message);
    // Safe from inside a callback of the read thread (it is then not waited for).
    void disconnect();

private:
    void readLoop();
    void deliver(const std::string& legacyText);

    std::string pipeName_;
    const std::string codePage_;
    std::unique_ptr<platform::PipeClient> pipe_;
    std::atomic<bool> connected_{false};
    std::thread reader_;
    std::mutex writeMutex_;
};

}  // namespace rurovaz::tobrel
