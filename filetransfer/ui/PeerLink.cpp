#include "filetransfer/ui/PeerLink.h"

namespace rurovaz::tobrel {

namespace {

// The requests are the same on both roles; only cancel, disconnect and "connected" differ.
template <typename Engine>
class EngineLink final : public PeerLink {
public:
    explicit EngineLink(std::unique_ptr<Engine> engine) : engine_(std::move(engine)) {}

    void getDrives() override { engine_->remoteGetDrives(); }
    void getList(const std::string& path) override { engine_->remoteGetCurrentFileList(path); }
    void addDownload(const std::string& entry) override { engine_->remoteGetFiles(entry, "", false); }
    void commitDownload(const std::string& localFolder, const std::string& remoteFolder) override {
        engine_->remoteGetFiles(localFolder, remoteFolder, true);
    }
    void addUpload(const std::string& entry) override { engine_->remoteSendFiles(entry, "", false); }
    void commitUpload(const std::string& localFolder, const std::string& remoteFolder) override {
        engine_->remoteSendFiles(localFolder, remoteFolder, true);
    }
    void addDelete(const std::string& path) override { engine_->remoteDelete(path); }
    void commitDelete() override { engine_->remoteDelete(""); }
    void rename(const std::string& from, const std::string& to) override { engine_->remoteRename(from, to); }
    void makeFolder(const std::string& path) override { engine_->remoteMakeFolder(path); }
    void cancel() override { engine_->transferCancel(); }
    void disconnect() override { engine_->disconnect(); }
    bool connected() const override {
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
