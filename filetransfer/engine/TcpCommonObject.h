#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "common/core/WindowSink.h"
#include "filetransfer/engine/ChunkPump.h"
#include "filetransfer/engine/Connection.h"
#include "filetransfer/engine/EngineSettings.h"
#include "filetransfer/engine/TransferList.h"
#include "filetransfer/engine/Wire.h"

namespace rurovaz::tobrel {

// The protocol object of one connection: asks the peer (request operations, on
// the window's thread) and serves and takes answers (parsers, on the reading
// thread). The two versions differ only in how texts, numbers and payloads go
// on the wire; the commands and the transfer engine live here.
class TcpCommonObject {
public:
    static constexpr Clock::Duration kDisconnectNoticeLimit = std::chrono::seconds(5);

    TcpCommonObject(WindowSink& owner, const EngineSettings& settings);
    virtual ~TcpCommonObject() = default;
    TcpCommonObject(const TcpCommonObject&) = delete;
    TcpCommonObject& operator=(const TcpCommonObject&) = delete;

    virtual uint16_t version() const = 0;

    // Requests. GetFiles/SendFiles with the flag False and Delete with a path only
    // add to the pending lists; the flag True (an empty path) commits them.
    void remoteGetDrives(Connection& connection);
    void remoteGetCurrentFileList(Connection& connection, const std::string& path);
    void remoteGetFiles(Connection& connection, const std::string& remotePath, const std::string& clientPath,
                        bool isGetFolder);
    void remoteSendFiles(Connection& connection, const std::string& clientPath, const std::string& remotePath,
                         bool isSendFolder);
    void remoteMakeFolder(Connection& connection, const std::string& targetName);
    void remoteRename(Connection& connection, const std::string& sourceName, const std::string& targetName);
    void remoteDelete(Connection& connection, const std::string& target);
    void remoteSelectedFiles(Connection& connection, const std::vector<std::string>& list);
    void disconnectSocket(Connection& connection);

    // The reading thread hands every COMMAND and RESULT header here.
    void parseCommand(Connection& connection, const PacketHeader& packet);
    void parseResult(Connection& connection, const PacketHeader& packet);

    void setTransferCancel(bool cancel) { pump_.setCancel(cancel); }
    bool transferCancel() const { return pump_.cancelled(); }
    // On: the limit by the application type (250 KB/s for Qora, else 500) and 4 KiB chunks.
    void setSpeedLimit(bool on) { pump_.setSpeedLimit(on); }
    bool speedLimit() const { return pump_.speedLimit(); }
    int limitSpeedValue() const { return pump_.limitSpeedValue(); }
    int packetSize() const { return pump_.chunkSize(); }

protected:
    PacketHeader makeHeader(uint16_t command, bool isAnswer) const;
    void sendHeader(Connection& connection, const PacketHeader& header);

    virtual void writeText(Connection& connection, std::string_view text) = 0;
    virtual std::string readText(Connection& connection) = 0;
    virtual void writeNumber(Connection& connection, int64_t value) = 0;
    virtual int64_t readNumber(Connection& connection) = 0;
    // The lists of 110 and 202.
    virtual void writePackedText(Connection& connection, std::string_view text) = 0;
    virtual std::string readPackedText(Connection& connection) = 0;

    // 102 and 201: each version writes its answer header with its payload.
    virtual void serveGetCurrent(Connection& connection, PacketHeader& answer, const std::string& path) = 0;
    virtual void serveGetDrives(Connection& connection, PacketHeader& answer) = 0;
    virtual void takeGetCurrent(Connection& connection, const PacketHeader& packet) = 0;
    virtual void takeGetDrives(Connection& connection, const PacketHeader& packet) = 0;
    // Whether 100 and 115 are served.
    virtual bool servesFileCommands() const = 0;

    void postStatus(int64_t code, const std::string& text);

    WindowSink& owner_;
    const EngineSettings settings_;

private:
    void serveDelete(Connection& connection, PacketHeader& answer);
    void serveDeleteFile(Connection& connection, PacketHeader& answer);
    void serveRename(Connection& connection, PacketHeader& answer);
    void serveMakeFolder(Connection& connection, PacketHeader& answer);
    void serveGetFiles(Connection& connection);
    void serveSendFiles(Connection& connection);
    void takeGetFilesList(Connection& connection);
    void takeSendFilesList(Connection& connection);

    struct SendingSide;
    struct ReceivingSide;
    // The side that holds the files: the manifest's counts (after `leading`, a
    // header written with them), then each item and its data. The item that
    // stopped the transfer, or nothing when every file went through.
    const TransferItem* sendManifest(Connection& connection, const TransferList& list, const SendingSide& side,
                                     const PacketHeader* leading);
    // The side that takes the files: reads the manifest and each item's data.
    // How many items were not received (refused, stopped or not kept).
    int64_t receiveManifest(Connection& connection, const ReceivingSide& side);

    ChunkPump pump_;

    std::mutex listMutex_;
    std::vector<std::string> sendFileList_;
    std::vector<std::string> getFileList_;
    std::vector<std::string> deleteFileList_;
    std::string fileSendSourceFolder_;
    std::string fileSendTargetFolder_;
    std::string fileGetSourceFolder_;
    std::string fileGetTargetFolder_;
};

// The protocol object for a peer's version, or nothing for a version other than 1 and 2.
std::unique_ptr<TcpCommonObject> makeProtocolObject(uint16_t version, WindowSink& owner,
                                                    const EngineSettings& settings);

}  // namespace rurovaz::tobrel
