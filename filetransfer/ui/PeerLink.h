#pragma once

#include <memory>
#include <string>

#include "filetransfer/engine/TcpClient.h"
#include "filetransfer/engine/TcpServer.h"

namespace rurovaz::tobrel {

// What the window asks of its connection, whichever role opened it.
class PeerLink {
public:
    virtual ~PeerLink() = default;

    virtual void getDrives() = 0;
    virtual void getList(const std::string& path) = 0;
    // Download: add entries, then commit into the local folder from the remote one.
    virtual void addDownload(const std::string& entry) = 0;
    virtual void commitDownload(const std::string& localFolder, const std::string& remoteFolder) = 0;
    // Upload: add entries, then commit from the local folder into the remote one.
    virtual void addUpload(const std::string& entry) = 0;
    virtual void commitUpload(const std::string& localFolder, const std::string& remoteFolder) = 0;
    virtual void addDelete(const std::string& path) = 0;
    virtual void commitDelete() = 0;
    virtual void rename(const std::string& from, const std::string& to) = 0;
    virtual void makeFolder(const std::string& path) = 0;
    virtual void cancel() = 0;
    virtual void disconnect() = 0;
    // Whether the remote side can be asked at all (a client that could not connect cannot).
    virtual bool connected() const = 0;
};

// The link over the engine's client (direct or relay) or server.
std::unique_ptr<PeerLink> linkOver(std::unique_ptr<TcpClient> client);
std::unique_ptr<PeerLink> linkOver(std::unique_ptr<TcpServer> server);

}  // namespace rurovaz::tobrel
