#pragma once

#include <functional>
#include <string>
#include <vector>

#include "filetransfer/engine/Connection.h"
#include "filetransfer/engine/TcpCommonObject.h"

namespace rurovaz::tobrel {

// The requests the window makes of the peer. They are the same on either side
// of the connection; only where they go differs: the client's one connection,
// or every open connection of the server.
class RemoteRequests {
public:
    void remoteGetDrives();
    void remoteGetCurrentFileList(const std::string& path);
    void remoteGetFiles(const std::string& remotePath, const std::string& clientPath, bool isGetFolder);
    void remoteSendFiles(const std::string& clientPath, const std::string& remotePath, bool isSendFolder);
    void remoteMakeFolder(const std::string& targetName);
    void remoteRename(const std::string& sourceName, const std::string& targetName);
    void remoteDelete(const std::string& target);
    void remoteSelectedFiles(const std::vector<std::string>& list);

protected:
    using Request = std::function<void(TcpCommonObject&, Connection&)>;

    ~RemoteRequests() = default;

    // Runs `request` on each connection the requests go to; nothing before the
    // peer's protocol is known.
    virtual void toPeers(const Request& request) = 0;
};

}  // namespace rurovaz::tobrel
