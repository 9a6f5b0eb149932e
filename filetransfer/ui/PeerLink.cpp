/*
 * Puts the client and server engines behind one PeerLink interface, so a caller can send requests
 * without knowing its role. linkOver() wraps either engine, and the link then owns it. Transfers
 * and deletes take two steps: an add call for each entry, then a commit call. Requests go through
 * sendToPeer(), which logs a lost connection and returns as usual, so callers get no sign of that
 * failure from the call itself.
 */
#include "filetransfer/ui/PeerLink.h"

#include "common/core/Log.h"
#include "filetransfer/engine/Connection.h"

namespace rurovaz::tobrel {

namespace {

// A request the peer can no longer take: its connection's reading side sees the
// same end and tells the window that the peer went, which ends the module.
template <typename Send>
void sendToPeer(const char* request, Send&& send) {
    // Only ConnectionError is taken here; any other exception reaches the caller.
    try {
        send();
    } catch (const ConnectionError& error) {
        Log::write("%s not sent, the peer is gone: %s", request, error.what());
    }
}

// The requests are the same on both roles; only cancel, disconnect and "connected" differ.
template <typename Engine>
class EngineLink final : public PeerLink {
public:
    explicit EngineLink(std::unique_ptr<Engine> engine) : engine_(std::move(engine)) {}

    void getDrives() override {
        sendToPeer("drive list", [&] { engine_->remoteGetDrives(); });
    }
    void getList(const std::string& path) override {
        sendToPeer("folder list", [&] { engine_->remoteGetCurrentFileList(path); });
    }
    void addDownload(const std::string& entry) override {
        // The last argument tells the two steps of a transfer apart: false for an entry, true for
        // the commit.
        sendToPeer("download entry", [&] { engine_->remoteGetFiles(entry, "", false); });
    }
    void commitDownload(const std::string& localFolder, const std::string& remoteFolder) override {
        sendToPeer("download", [&] { engine_->remoteGetFiles(localFolder, remoteFolder, true); });
    }
    void addUpload(const std::string& entry) override {
        sendToPeer("upload entry", [&] { engine_->remoteSendFiles(entry, "", false); });
    }
    void commitUpload(const std::string& localFolder, const std::string& remoteFolder) override {
        sendToPeer("upload", [&] { engine_->remoteSendFiles(localFolder, remoteFolder, true); });
    }
    void addDelete(const std::string& path) override {
        sendToPeer("delete entry", [&] { engine_->remoteDelete(path); });
    }
    void commitDelete() override {
        sendToPeer("delete", [&] { engine_->remoteDelete(""); });
    }
    void rename(const std::string& from, const std::string& to) override {
        sendToPeer("rename", [&] { engine_->remoteRename(from, to); });
    }
    void makeFolder(const std::string& path) override {
        sendToPeer("new folder", [&] { engine_->remoteMakeFolder(path); });
    }
    void cancel() override {
        sendToPeer("cancel", [&] { engine_->transferCancel(); });
    }
    // Not wrapped like the requests, so an exception from the engine would reach the caller.
    void disconnect() override { engine_->disconnect(); }
    bool connected() const override {
        // The choice is made at compile time, so TcpServer needs no isConnected(); a link over it
        // answers true whatever the peer does.
        if constexpr (std::is_same_v<Engine, TcpClient>) {
            return engine_->isConnected();
        } else {
            return true;
        }
    }

private:
    std::unique_ptr<Engine> engine_;
};

}  // namespace

std::unique_ptr<PeerLink> linkOver(std::unique_ptr<TcpClient> client) {
    return std::make_unique<EngineLink<TcpClient>>(std::move(client));
}

std::unique_ptr<PeerLink> linkOver(std::unique_ptr<TcpServer> server) {
    return std::make_unique<EngineLink<TcpServer>>(std::move(server));
}

}  // namespace rurovaz::tobrel
