/*
 * Turns the window's requests into calls on the protocol object. Each method wraps its arguments
 * in a lambda and hands it to toPeers, which the client or server role implements to supply the
 * object and the connection. Nothing is kept here, and no result comes back to the caller.
 */
#include "filetransfer/engine/RemoteRequests.h"

#include "common/core/Log.h"

namespace rurovaz::tobrel {

void RemoteRequests::remoteGetDrives() {
    toPeers([](TcpCommonObject& o, Connection& c) { o.remoteGetDrives(c); });
}

void RemoteRequests::remoteGetCurrentFileList(const std::string& path) {
    Log::write("SEND");
    // The lambdas hold references to the arguments, so toPeers must run the request before it
    // returns; storing it for later would leave the references dangling.
    toPeers([&](TcpCommonObject& o, Connection& c) { o.remoteGetCurrentFileList(c, path); });
}

void RemoteRequests::remoteGetFiles(const std::string& remotePath, const std::string& clientPath, bool isGetFolder) {
    toPeers([&](TcpCommonObject& o, Connection& c) { o.remoteGetFiles(c, remotePath, clientPath, isGetFolder); });
}

void RemoteRequests::remoteSendFiles(const std::string& clientPath, const std::string& remotePath, bool isSendFolder) {
    toPeers([&](TcpCommonObject& o, Connection& c) { o.remoteSendFiles(c, clientPath, remotePath, isSendFolder); });
}

void RemoteRequests::remoteMakeFolder(const std::string& targetName) {
    toPeers([&](TcpCommonObject& o, Connection& c) { o.remoteMakeFolder(c, targetName); });
}

void RemoteRequests::remoteRename(const std::string& sourceName, const std::string& targetName) {
    toPeers([&](TcpCommonObject& o, Connection& c) { o.remoteRename(c, sourceName, targetName); });
}

void RemoteRequests::remoteDelete(const std::string& target) {
    toPeers([&](TcpCommonObject& o, Connection& c) { o.remoteDelete(c, target); });
}

void RemoteRequests::remoteSelectedFiles(const std::vector<std::string>& list) {
    toPeers([&](TcpCommonObject& o, Connection& c) { o.remoteSelectedFiles(c, list); });
}

}  // namespace rurovaz::tobrel
