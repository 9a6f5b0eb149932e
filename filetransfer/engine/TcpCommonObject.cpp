#include "filetransfer/engine/TcpCommonObject.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <system_error>

#include "common/core/Log.h"
#include "filetransfer/engine/LocalFiles.h"
#include "filetransfer/engine/TextList.h"
#include "filetransfer/engine/WindowMessages.h"

namespace rurovaz::tobrel {

namespace fs = std::filesystem;

namespace {

// Closes a file descriptor on every path out of a transfer.
class FileHandle {
public:
    explicit FileHandle(int fd) : fd_(fd) {}
    ~FileHandle() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    int get() const { return fd_; }
    bool isOpen() const { return fd_ >= 0; }

private:
    int fd_;
};

void readFully(int fd, uint8_t* buffer, size_t size, const std::string& path) {
    while (size > 0) {
        const ssize_t got = ::read(fd, buffer, size);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            throw SystemError("cannot read " + path, got < 0 ? errno : EIO);
        }
        buffer += got;
        size -= static_cast<size_t>(got);
    }
}

bool writeFully(int fd, const uint8_t* data, size_t size) {
    while (size > 0) {
        const ssize_t done = ::write(fd, data, size);
        if (done < 0 && errno == EINTR) {
            continue;
        }
        if (done <= 0) {
            return false;
        }
        data += done;
        size -= static_cast<size_t>(done);
    }
    return true;
}

std::string fileName(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

void createFolder(const fs::path& folder) {
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) {
        Log::write("cannot create the folder %s: %s", folder.c_str(), error.message().c_str());
    }
}

std::string joined(const std::vector<std::string>& items, std::string_view before, std::string_view after) {
    std::string text;
    for (const std::string& item : items) {
        text.append(before).append(item).append(after);
    }
    return text;
}

}  // namespace

TcpCommonObject::TcpCommonObject(WindowSink& owner, const EngineSettings& settings, int packetSize)
    : owner_(owner), settings_(settings), packetSize_(packetSize) {}

void TcpCommonObject::setSpeedLimit(bool on) {
    speedLimit_ = on;
    if (on) {
        limitSpeed_ = settings_.appType == AppType::Qora ? 250 : 500;
        packetSize_ = kLimitedPacketSize;
    }
}

PacketHeader TcpCommonObject::makeHeader(uint16_t command, bool isAnswer) const {
    return PacketHeader::make(command, isAnswer ? kResult : kCommand, version());
}

void TcpCommonObject::sendHeader(Connection& connection, const PacketHeader& header) {
    connection.write(header.encode());
    Log::write("HEADER : %s, Version : %d", header.magicText().c_str(), header.version);
}

void TcpCommonObject::postStatus(int64_t code, const std::string& text) {
    owner_.send(textMessage(WM_STATUS_TEXT, code, text));
}

// ---- requests ----

void TcpCommonObject::remoteGetDrives(Connection& connection) { sendHeader(connection, makeHeader(kGetDrives, false)); }

void TcpCommonObject::remoteGetCurrentFileList(Connection& connection, const std::string& path) {
    Log::write("Remote_GetCurrent : %s", path.c_str());
    auto lock = connection.lockWrites();
    sendHeader(connection, makeHeader(kGetCurrent, false));
    writeText(connection, path);
}

void TcpCommonObject::remoteGetFiles(Connection& connection, const std::string& remotePath,
                                     const std::string& clientPath, bool isGetFolder) {
    std::unique_lock guard(listMutex_);
    if (!isGetFolder) {
        getFileList_.push_back(remotePath);
        return;
    }
    fileGetSourceFolder_ = withoutTrailingSeparator(remotePath);
    fileGetTargetFolder_ = withoutTrailingSeparator(clientPath);
    const std::string text = joined(getFileList_, "", "|");
    getFileList_.clear();
    guard.unlock();
    Log::write("Remote_GetFiles");
    auto lock = connection.lockWrites();
    sendHeader(connection, makeHeader(kGetFiles, false));
    writePackedText(connection, text);
}

void TcpCommonObject::remoteSendFiles(Connection& connection, const std::string& clientPath,
                                      const std::string& remotePath, bool isSendFolder) {
    std::unique_lock guard(listMutex_);
    if (!isSendFolder) {
        sendFileList_.push_back(clientPath);
        return;
    }
    fileSendSourceFolder_ = withoutTrailingSeparator(clientPath);
    fileSendTargetFolder_ = withoutTrailingSeparator(remotePath);
    guard.unlock();
    sendHeader(connection, makeHeader(kSendFiles, false));
}

void TcpCommonObject::remoteMakeFolder(Connection& connection, const std::string& targetName) {
    Log::write("Remote_MakeFolder : %s", targetName.c_str());
    auto lock = connection.lockWrites();
    sendHeader(connection, makeHeader(kMakeFolder, false));
    writeText(connection, targetName);
}

void TcpCommonObject::remoteRename(Connection& connection, const std::string& sourceName,
                                   const std::string& targetName) {
    Log::write("Remote_Rename : %s|%s", sourceName.c_str(), targetName.c_str());
    auto lock = connection.lockWrites();
    sendHeader(connection, makeHeader(kRename, false));
    writeText(connection, sourceName);
    writeText(connection, targetName);
}

void TcpCommonObject::remoteDelete(Connection& connection, const std::string& target) {
    std::unique_lock guard(listMutex_);
    if (!target.empty()) {
        deleteFileList_.push_back(target);
        return;
    }
    const std::string text = joined(deleteFileList_, "", "|");
    deleteFileList_.clear();
    guard.unlock();
    Log::write("Remote_Delete : %s", text.c_str());
    auto lock = connection.lockWrites();
    sendHeader(connection, makeHeader(kDelete, false));
    writeText(connection, text);
}

void TcpCommonObject::remoteSelectedFiles(Connection& connection, const std::vector<std::string>& list) {
    if (list.empty()) {
        return;
    }
    const std::string text = joined(list, "|", "");
    Log::write("Remote_SelectedFiles : %s", text.c_str());
    auto lock = connection.lockWrites();
    sendHeader(connection, makeHeader(kSelectedFiles, false));
    writePackedText(connection, text);
}

void TcpCommonObject::disconnectSocket(Connection& connection) {
    // The connection closes right after; a peer that takes nothing must not hold that up.
    const PacketHeader header = makeHeader(kDisconnect, false);
    const auto bytes = header.encode();
    connection.writeWithin(bytes.data(), bytes.size(), kDisconnectNoticeLimit);
    Log::write("HEADER : %s, Version : %d", header.magicText().c_str(), header.version);
}

// ---- serving ----

void TcpCommonObject::parseCommand(Connection& connection, const PacketHeader& packet) {
    PacketHeader answer = makeHeader(packet.command, true);
    // Handlers that answer at the end still answer when they fail half-way.
    auto answerAfter = [&](auto handler) {
        try {
            handler();
        } catch (...) {
            try {
                sendHeader(connection, answer);
            } catch (const Exception& error) {
                Log::write("cannot answer %d: %s", packet.command, error.what());
            }
            throw;
        }
        sendHeader(connection, answer);
    };
    switch (packet.command) {
        case kDelete:
            answerAfter([&] { serveDelete(connection, answer); });
            break;
        case kDeleteFile:
            if (servesFileCommands()) {
                answerAfter([&] { serveDeleteFile(connection, answer); });
            }
            break;
        case kGetCurrent: {
            const std::string path = readText(connection);
            serveGetCurrent(connection, answer, path);
            break;
        }
        case kRename:
            answerAfter([&] { serveRename(connection, answer); });
            break;
        case kGetFiles:
            answerAfter([&] { serveGetFiles(connection); });
            break;
        case kSendFiles:
            serveSendFiles(connection);
            break;
        case kMakeFolder:
            if (servesFileCommands()) {
                answerAfter([&] { serveMakeFolder(connection, answer); });
            }
            break;
        case kGetDrives:
            serveGetDrives(connection, answer);
            break;
        case kSelectedFiles: {
            const std::string text = readPackedText(connection);
            Log::write("PREFILE : %s", text.c_str());
            owner_.send(WindowMessage{WM_PEER_SELECTION, 0, 0, std::make_shared<TextRecord>(TextRecord{text})});
            break;
        }
        case kDisconnect:
            owner_.send(WindowMessage{WM_PEER_GONE, 0, 0, nullptr});
            break;
        default:
            Log::write("command %d is not served; ignored", packet.command);
            break;
    }
}

void TcpCommonObject::serveDelete(Connection& connection, PacketHeader& answer) {
    const std::string text = readText(connection);
    for (const std::string& path : splitList(text, '|')) {
        if (!deletePath(localPath(path))) {
            answer.result = 1;
            return;
        }
    }
}

void TcpCommonObject::serveDeleteFile(Connection& connection, PacketHeader& answer) {
    const std::string path = readText(connection);
    if (!deletePath(localPath(path))) {
        answer.result = 1;
    }
}

void TcpCommonObject::serveRename(Connection& connection, PacketHeader& answer) {
    const std::string source = readText(connection);
    const std::string target = readText(connection);
    const fs::path from = localPath(withoutTrailingSeparator(source));
    const fs::path to = localPath(withoutTrailingSeparator(target));
    std::error_code error;
    if (!fs::exists(fs::symlink_status(from, error))) {
        return;
    }
    fs::rename(from, to, error);
    if (error) {
        Log::write("cannot rename %s to %s: %s", from.c_str(), to.c_str(), error.message().c_str());
        answer.result = 1;
    }
}

void TcpCommonObject::serveMakeFolder(Connection& connection, PacketHeader& answer) {
    const std::string path = readText(connection);
    if (::mkdir(localPath(path).c_str(), 0777) != 0) {
        answer.result = static_cast<uint16_t>(errno);
        Log::write("cannot create the folder %s: %s", path.c_str(), std::strerror(errno));
    }
}

void TcpCommonObject::serveGetFiles(Connection& connection) {
    const std::string text = readPackedText(connection);
    const TransferList list = buildTransferList(splitList(text, '|'), AppendTotal::WholeFile);
    {
        auto lock = connection.lockWrites();
        sendHeader(connection, makeHeader(kGetFilesList, true));
        writeNumber(connection, static_cast<int64_t>(list.items.size()));
        writeNumber(connection, list.folderCount);
        writeNumber(connection, list.totalBytes);
    }
    for (const TransferItem& item : list.items) {
        {
            auto lock = connection.lockWrites();
            writeText(connection, item.path);
            Log::write("GET_FILES1 : %s", item.path.c_str());
            writeNumber(connection, item.isFolder() ? 0 : localFileSize(item.path));
            writeText(connection, item.mode);
            Log::write("GET_FILES2 : %s", item.mode.c_str());
        }
        if (item.isFolder()) {
            continue;
        }
        const int64_t offset = readNumber(connection);
        const std::string name = fileName(item.path);
        if (version() == 2) {
            postStatus(kSendFiles, name + " - S_UI_PUSH_START");
        }
        const int result = sendFileData(connection, item.path, item.isAppend() ? offset : 0);
        if (version() == 2) {
            postStatus(kSendFiles, name + (result == kTransferStopped ? " - S_UI_PUSH_FAIL" : " - S_UI_PUSH_SUC"));
        }
        if (result == kTransferStopped) {
            break;
        }
    }
}

void TcpCommonObject::serveSendFiles(Connection& connection) {
    sendHeader(connection, makeHeader(kSendFilesList, true));
    int64_t count = 0, folders = 0, total = 0;
    readManifestCounts(connection, count, folders, total);
    for (int64_t i = 0; i < count; ++i) {
        const std::string path = readText(connection);
        readNumber(connection);
        const std::string mode = readText(connection);
        const auto target = uploadTarget(path, settings_.receiveFolder);
        if (!target) {
            Log::write("refused %s: it would leave the folder chosen for it", path.c_str());
        }
        if (mode == kModeFolder) {
            if (target) {
                createFolder(*target);
            }
            continue;
        }
        const bool append = mode == kModeAppend;
        writeNumber(connection, append && target ? localFileSize(target->string()) : 0);
        const std::string name = fileName(path);
        if (version() == 2) {
            postStatus(kSendFiles, name + " - S_UI_POP_START");
        }
        const int result = receiveFileData(connection, target ? &*target : nullptr, append);
        if (version() == 2) {
            const bool failed = result == kTransferStopped || !target;
            postStatus(kSendFiles, name + (failed ? " - S_UI_POP_FAIL" : " - S_UI_POP_SUC"));
        }
        if (result == kTransferStopped) {
            break;
        }
    }
}

// ---- answers ----

void TcpCommonObject::parseResult(Connection& connection, const PacketHeader& packet) {
    switch (packet.command) {
        case kDelete:
        case kDeleteFile:
        case kRename:
        case kMakeFolder:
            owner_.send(WindowMessage{WM_REMOTE_DONE, packet.command, packet.result, nullptr});
            break;
        case kGetCurrent:
            takeGetCurrent(connection, packet);
            break;
        case kGetDrives:
            takeGetDrives(connection, packet);
            break;
        case kGetFilesList:
            takeGetFilesList(connection);
            break;
        case kGetFiles:
            if (version() == 1) {
                owner_.send(WindowMessage{WM_REMOTE_DONE, 0, 0, nullptr});
            }
            break;
        case kSendFilesList:
            takeSendFilesList(connection);
            break;
        case kDisconnect:
            if (version() == 1) {
                connection.close();
                owner_.send(WindowMessage{WM_PEER_GONE, 0, 0, nullptr});
            }
            break;
        default:
            Log::write("answer %d is not expected; ignored", packet.command);
            break;
    }
}

void TcpCommonObject::readManifestCounts(Connection& connection, int64_t& count, int64_t& folders, int64_t& total) {
    count = readNumber(connection);
    folders = readNumber(connection);
    total = readNumber(connection);
    if (count < 0 || folders < 0 || folders > count || total < 0) {
        throw ProtocolError("manifest counts out of range: " + std::to_string(count) + " items, " +
                            std::to_string(folders) + " folders, " + std::to_string(total) + " bytes");
    }
}

void TcpCommonObject::sendFileProgressSequence(const std::string& path, int64_t total, int64_t size, int64_t files,
                                               int64_t number) {
    owner_.send(textMessage(WM_TRANSFER_PROGRESS, kProgressName, path));
    owner_.send(progressMessage(
        kProgressNewFile, ProgressRecord{total, size, static_cast<int32_t>(files), static_cast<int32_t>(number), 0}));
    startTime_ = settings_.clock->now();
    totalSize_ = size;
    owner_.send(progressMessage(kProgressFileSize, ProgressRecord{0, size, 0, 0, 0}));
}

void TcpCommonObject::takeGetFilesList(Connection& connection) {
    setTransferCancel(false);
    int64_t count = 0, folders = 0, total = 0;
    readManifestCounts(connection, count, folders, total);
    std::string localBase, remoteBase;
    {
        std::lock_guard guard(listMutex_);
        localBase = fileGetSourceFolder_;
        remoteBase = fileGetTargetFolder_;
    }
    int64_t refused = 0;
    int64_t filesBefore = 0;
    for (int64_t i = 0; i < count; ++i) {
        const std::string path = readText(connection);
        const int64_t size = readNumber(connection);
        const auto target = downloadTarget(fs::path(localBase), remoteBase, path);
        sendFileProgressSequence(path, total, size, count - folders, filesBefore + 1);
        const std::string mode = readText(connection);
        if (!target) {
            Log::write("refused %s: it would leave %s", path.c_str(), localBase.c_str());
            ++refused;
        }
        if (mode == kModeFolder) {
            if (target) {
                createFolder(*target);
            }
            continue;
        }
        ++filesBefore;
        const bool append = mode == kModeAppend;
        writeNumber(connection, append && target ? localFileSize(target->string()) : 0);
        const std::string name = fileName(path);
        if (version() == 2) {
            postStatus(kGetFilesList, name + " - 전송 시작");
        }
        const int result = receiveFileData(connection, target ? &*target : nullptr, append);
        if (version() == 2) {
            const bool failed = result == kTransferStopped || !target;
            postStatus(kGetFilesList, name + (failed ? " - 전송 실패" : " - 전송 성공"));
        }
        if (result == kTransferStopped) {
            break;
        }
    }
    // lParam: how many items were refused, so a caller can tell a clean download.
    owner_.send(WindowMessage{WM_DOWNLOAD_DONE, 0, refused, nullptr});
}

void TcpCommonObject::takeSendFilesList(Connection& connection) {
    std::vector<std::string> entries;
    std::string localBase, remoteBase;
    {
        std::lock_guard guard(listMutex_);
        entries = sendFileList_;
        localBase = fileSendSourceFolder_;
        remoteBase = fileSendTargetFolder_;
    }
    const TransferList list = buildTransferList(entries, AppendTotal::Remainder);
    setTransferCancel(false);
    {
        auto lock = connection.lockWrites();
        writeNumber(connection, static_cast<int64_t>(list.items.size()));
        writeNumber(connection, list.folderCount);
        writeNumber(connection, list.totalBytes);
    }
    uint16_t result = 0;
    int64_t filesBefore = 0;
    for (const TransferItem& item : list.items) {
        std::string relative =
            item.path.size() > localBase.size() ? item.path.substr(localBase.size() + 1) : fileName(item.path);
        std::replace(relative.begin(), relative.end(), '/', '\\');
        const std::string remotePath = remoteBase + "\\" + relative;
        const int64_t size = item.isFolder() ? 0 : localFileSize(item.path);
        {
            auto lock = connection.lockWrites();
            writeText(connection, remotePath);
            Log::write("SEND_FILES1 : %s", remotePath.c_str());
            writeNumber(connection, size);
            writeText(connection, item.mode);
            Log::write("SEND_FILES2 : %s", item.mode.c_str());
        }
        if (item.isFolder()) {
            continue;
        }
        ++filesBefore;
        sendFileProgressSequence(item.path, list.totalBytes, size, list.fileCount(), filesBefore);
        const int64_t offset = readNumber(connection);
        const std::string name = fileName(item.path);
        if (version() == 2) {
            postStatus(kSendFiles, name + " - 전송 시작");
        }
        const int sent = sendFileData(connection, item.path, item.isAppend() ? offset : 0);
        if (version() == 2) {
            postStatus(kSendFiles, name + (sent == kTransferStopped ? " - 전송 실패" : " - 전송 성공"));
        }
        if (sent == kTransferStopped) {
            Log::write(version() == 1 ? (item.isAppend() ? "Abort1" : "Abort2") : "upload stopped");
            result = 1;
            break;
        }
    }
    {
        std::lock_guard guard(listMutex_);
        sendFileList_.clear();
    }
    if (version() == 1) {
        owner_.send(WindowMessage{WM_REMOTE_DONE, 0, 0, nullptr});
    } else {
        owner_.send(WindowMessage{WM_REMOTE_DONE, kSendFilesList, result, nullptr});
    }
}

// ---- file data ----

void TcpCommonObject::transferProgress(int64_t workSize, int64_t nowSize, bool isSend, bool end) {
    averageSpeed_ = 0;
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(settings_.clock->now() - startTime_);
    // Whole seconds kept to 16 bits, as the elapsed time is split into a clock time.
    const int64_t milliseconds = elapsed.count() % 1000;
    const int64_t seconds = ((elapsed.count() / 1000) % 86400) & 0xFFFF;
    const double dSec = static_cast<double>(seconds) + static_cast<double>(milliseconds) / 1000.0;
    if (dSec > 0) {
        averageSpeed_ = static_cast<double>(workSize) / 1024.0 / dSec;
    }
    owner_.send(progressMessage(kProgressBytes, ProgressRecord{totalSize_, nowSize, 0, 0, averageSpeed_}));
    if (isSend && speedLimit_ && !end && limitSpeed_ > 0 && averageSpeed_ > limitSpeed_) {
        // Wait until the bytes sent so far match the limit. (Waiting one millisecond per
        // KB/s of excess overshoots badly early in a file, when a few chunks in a
        // millisecond read as a huge speed, and the rate then falls far below the limit.)
        const double dueSeconds = static_cast<double>(workSize) / 1024.0 / limitSpeed_;
        const auto wait = std::chrono::microseconds(std::llround((dueSeconds - dSec) * 1e6));
        if (wait.count() > 0) {
            settings_.clock->sleepFor(wait);
        }
    }
}

int TcpCommonObject::sendFileData(Connection& connection, const std::string& path, int64_t startOffset) {
    FileHandle file(::open(localPath(path).c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.isOpen()) {
        throw SystemError("cannot open " + path + " to send it", errno);
    }
    struct stat info {};
    ::fstat(file.get(), &info);
    const int64_t size = info.st_size;
    off_t position = startOffset >= 0 ? ::lseek(file.get(), startOffset, SEEK_SET) : -1;
    if (position < 0) {
        position = ::lseek(file.get(), 0, SEEK_END);
    }
    const int64_t start = position;
    const int64_t rest = std::max<int64_t>(0, size - position);
    ChunkHeader header;
    header.chunkCount = static_cast<int32_t>(rest / packetSize_);
    header.tailSize = static_cast<int32_t>(rest % packetSize_);
    if (version() == 2) {
        Log::write("Head : %d, Tail : %d, Header : %d", static_cast<int>(kChunkHeaderSize),
                   static_cast<int>(kChunkReplySize), static_cast<int>(kPacketHeaderSize));
    }
    if (position >= size) {
        header.chunkState = kChunkNothing;
        setTransferCancel(false);
        connection.write(header.encode());
        return kTransferNothing;
    }
    startTime_ = settings_.clock->now();
    chunk_.resize(static_cast<size_t>(packetSize_));
    for (int32_t i = 1; i <= header.chunkCount; ++i) {
        if (transferCancel()) {
            header.chunkState = kChunkCancelled;
        }
        header.chunkIndex = i;
        if (header.chunkState == kChunkCancelled) {
            connection.write(header.encode());
            return kTransferStopped;
        }
        readFully(file.get(), chunk_.data(), chunk_.size(), path);
        position += packetSize_;
        {
            auto lock = connection.lockWrites();
            connection.write(header.encode());
            connection.write(chunk_.data(), chunk_.size());
        }
        transferProgress(position - start, position, true, false);
        std::array<uint8_t, kChunkReplySize> reply{};
        connection.readExact(reply.data(), reply.size());
        if (decodeChunkReply(reply) == kReplyStop) {
            return kTransferStopped;
        }
    }
    header.chunkIndex = 0;
    auto lock = connection.lockWrites();
    connection.write(header.encode());
    if (header.tailSize != 0) {
        readFully(file.get(), chunk_.data(), static_cast<size_t>(header.tailSize), path);
        position += header.tailSize;
        connection.write(chunk_.data(), static_cast<size_t>(header.tailSize));
        lock.unlock();
        transferProgress(position - start, position, true, true);
    }
    return kTransferDone;
}

ChunkHeader TcpCommonObject::readChunkHeader(Connection& connection) {
    std::array<uint8_t, kChunkHeaderSize> bytes{};
    connection.readExact(bytes.data(), bytes.size());
    const ChunkHeader header = ChunkHeader::decode(bytes);
    if (header.chunkCount < 0 || header.tailSize < 0 || header.tailSize >= packetSize_ ||
        header.chunkState > kChunkCancelled) {
        throw ProtocolError("chunk header out of range: count " + std::to_string(header.chunkCount) + ", tail " +
                            std::to_string(header.tailSize) + ", state " + std::to_string(header.chunkState));
    }
    return header;
}

int TcpCommonObject::receiveFileData(Connection& connection, const fs::path* path, bool append) {
    if (version() == 2) {
        Log::write("FILE_RECEIVE : %s", path != nullptr ? path->c_str() : "(skipped)");
    }
    int fd = -1;
    if (path != nullptr) {
        if (path->has_parent_path()) {
            createFolder(path->parent_path());
        }
        fd = append ? ::open(path->c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666)
                    : ::open(path->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd < 0) {
            Log::write("cannot open %s to receive it: %s", path->c_str(), std::strerror(errno));
        }
    }
    FileHandle file(fd);
    const int64_t start = file.isOpen() && append ? ::lseek(file.get(), 0, SEEK_END) : 0;
    int64_t position = start;
    // A refused item is read and dropped; a file that failed to open stops the sender.
    const bool dropping = path == nullptr;
    bool fileOk = file.isOpen();

    ChunkHeader header = readChunkHeader(connection);
    if (header.chunkState == kChunkCancelled) {
        return kTransferStopped;
    }
    startTime_ = settings_.clock->now();
    chunk_.resize(static_cast<size_t>(packetSize_));
    const int32_t count = header.chunkCount;
    for (int32_t i = 0; i < count; ++i) {
        connection.readExact(chunk_.data(), chunk_.size());
        uint16_t reply = kReplyGoOn;
        if (fileOk) {
            if (!writeFully(file.get(), chunk_.data(), chunk_.size())) {
                Log::write("cannot write %s: %s", path->c_str(), std::strerror(errno));
                fileOk = false;
                reply = kReplyStop;
            } else {
                position += packetSize_;
                transferProgress(position - start, position, false, false);
                reply = transferCancel() ? kReplyStop : kReplyGoOn;
            }
        } else if (!dropping) {
            reply = kReplyStop;
        }
        connection.write(encodeChunkReply(reply));
        if (reply == kReplyStop) {
            return kTransferStopped;
        }
        header = readChunkHeader(connection);
        if (header.chunkState == kChunkCancelled) {
            return kTransferStopped;
        }
    }
    if (header.tailSize > 0) {
        connection.readExact(chunk_.data(), static_cast<size_t>(header.tailSize));
        if (fileOk && writeFully(file.get(), chunk_.data(), static_cast<size_t>(header.tailSize))) {
            position += header.tailSize;
            transferProgress(position - start, position, false, true);
        } else if (fileOk) {
            Log::write("cannot write %s: %s", path->c_str(), std::strerror(errno));
        }
    }
    return kTransferDone;
}

}  // namespace rurovaz::tobrel
