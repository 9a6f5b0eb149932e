/*
 * Carries out the file protocol on one connection: requests write a header and its body,
 * parseCommand serves what the peer asks, and parseResult takes the answers. Downloads and uploads
 * share sendManifest and receiveManifest; a SendingSide or ReceivingSide supplies the paths and
 * texts that differ between the asking and the serving role. Transfers run inside the parser on
 * the reading thread, while the window's requests come from other threads. listMutex_ therefore
 * guards the queued names and folders, and the connection's write lock keeps a header together
 * with its body.
 */
#include "filetransfer/engine/TcpCommonObject.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "common/core/Log.h"
#include "filetransfer/engine/PeerPaths.h"
#include "filetransfer/engine/TextList.h"
#include "filetransfer/engine/WindowMessages.h"
#include "platform/files/FileSystem.h"

namespace rurovaz::tobrel {

namespace fs = std::filesystem;

namespace {

// A name holding a NUL would reach the system cut short, naming another file.
bool refusedForNul(const std::string& path) {
    if (!holdsNul(path)) {
        return false;
    }
    Log::write("refused %s: the name holds a NUL character", path.c_str());
    return true;
}

// A failure is logged and not reported to the caller, which goes on with the next item.
void createFolder(const fs::path& folder) {
    if (const int error = platform::createFolders(folder)) {
        Log::write("cannot create the folder %s: %s", folder.c_str(), std::strerror(error));
    }
}

// The wire uses two shapes: with "|" as `after`, a and b become "a|b|"; with "|" as `before` they
// become "|a|b". An empty list gives an empty text.
std::string joined(const std::vector<std::string>& items, std::string_view before, std::string_view after) {
    std::string text;
    for (const std::string& item : items) {
        text.append(before).append(item).append(after);
    }
    return text;
}

// The per-file texts a version-2 side shows: the status code, then what follows the file's name.
struct StatusTexts {
    uint16_t code;
    const char* start;
    const char* success;
    const char* failure;
};

// Three of the four sets carry the code kSendFiles, so the code alone does not tell a served
// download from an upload; the text does.
constexpr StatusTexts kServedDownloadTexts{kSendFiles, " - S_UI_PUSH_START", " - S_UI_PUSH_SUC", " - S_UI_PUSH_FAIL"};
constexpr StatusTexts kServedUploadTexts{kSendFiles, " - S_UI_POP_START", " - S_UI_POP_SUC", " - S_UI_POP_FAIL"};
constexpr StatusTexts kDownloadTexts{kGetFilesList, " - 전송 시작", " - 전송 성공", " - 전송 실패"};
constexpr StatusTexts kUploadTexts{kSendFiles, " - 전송 시작", " - 전송 성공", " - 전송 실패"};

}  // namespace

// What differs between the serving side of a download and the asking side of an upload.
struct TcpCommonObject::SendingSide {
    // The item's path as the receiving side is told it.
    std::function<std::string(const std::string& localPath)> pathOnWire;
    // Names the item lines in the log.
    const char* logLabel;
    // The asking side shows each file's progress from its start.
    bool announces;
    // Posted around a file's chunks in version 2 alone.
    StatusTexts texts;
};

// What differs between the asking side of a download and the serving side of an upload.
struct TcpCommonObject::ReceivingSide {
    // Where an item goes, or nothing when it is refused.
    std::function<std::optional<fs::path>(const std::string& peerPath)> target;
    // Set on the asking side of a download, where each file is announced before its chunks; the
    // serving side of an upload passes false.
    bool announces;
    StatusTexts texts;
};

TcpCommonObject::TcpCommonObject(WindowSink& owner, const EngineSettings& settings)
    : owner_(owner), settings_(settings), pump_(owner, settings) {}

PacketHeader TcpCommonObject::makeHeader(uint16_t command, bool isAnswer) const {
    return PacketHeader::make(command, isAnswer ? kResult : kCommand, version());
}

// Takes no lock itself. A caller that adds a body must hold the write lock from before this call
// until the body is written.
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
    // Held over header and body: the reading thread may be answering the peer at the same time,
    // and a packet of its own between the two would be read by the peer as the path.
    auto lock = connection.lockWrites();
    sendHeader(connection, makeHeader(kGetCurrent, false));
    writeText(connection, path);
}

// Works in two stages. Calls with isGetFolder false each queue one remote path and send nothing;
// the closing call with true sends the whole queue as one request and empties it. Queuing /a and
// /b and then closing sends "/a|/b|". The closing call's own paths are folders and do not join the
// list.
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
    // Released before the socket is used, so a slow write does not hold up the reading thread when
    // it needs the lists.
    guard.unlock();
    Log::write("Remote_GetFiles");
    auto lock = connection.lockWrites();
    sendHeader(connection, makeHeader(kGetFiles, false));
    writePackedText(connection, text);
}

// Queues like remoteGetFiles, but the closing call sends a bare header. The names stay in
// sendFileList_ until the peer answers with kSendFilesList, and takeSendFilesList then sends the
// files.
void TcpCommonObject::remoteSendFiles(Connection& connection, const std::string& clientPath,
                                      const std::string& remotePath, bool isSendFolder) {
    std::unique_lock guard(listMutex_);
    if (!isSendFolder) {
        sendFileList_.push_back(clientPath);
        return;
    }
    // Both folders must be stored before the header goes out, because the peer's answer can start
    // the upload on the reading thread at once.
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
    // Source first, then target: serveRename reads the two texts in this order.
    writeText(connection, sourceName);
    writeText(connection, targetName);
}

// Queues each name it is given; an empty target is the signal to send the queue and clear it.
// Queuing a and b and then passing "" sends "a|b|".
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
    // The bar goes before each name here, so the text starts with one: "|a|b".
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
    // Does not go through sendHeader, whose write has no such time limit.
    connection.writeWithin(bytes.data(), bytes.size(), kDisconnectNoticeLimit);
    Log::write("HEADER : %s, Version : %d", header.magicText().c_str(), header.version);
}

// ---- serving ----

void TcpCommonObject::parseCommand(Connection& connection, const PacketHeader& packet) {
    // The handlers get this header by reference and set its result; answerAfter sends it once they
    // are done. It repeats the command's number, by which the peer's parseResult tells the answers
    // apart.
    PacketHeader answer = makeHeader(packet.command, true);
    // Handlers that answer at the end still answer when they fail half-way.
    auto answerAfter = [&](auto handler) {
        try {
            handler();
        } catch (...) {
            // A second failure here is logged and swallowed, so that the handler's own exception
            // is the one that reaches the reading loop and ends the connection.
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
            // The text goes to the window as it was received, unsplit, and the peer gets no
            // answer.
            owner_.send(WindowMessage{WM_PEER_SELECTION, 0, 0, std::make_shared<TextRecord>(TextRecord{text})});
            break;
        }
        case kDisconnect:
            // The peer leaves: its closing the socket next is no failure of the connection.
            connection.close();
            owner_.send(WindowMessage{WM_PEER_GONE, 0, 0, nullptr});
            break;
        default:
            Log::write("command %d is not served; ignored", packet.command);
            break;
    }
}

// Deletes in list order and stops at the first failure. If the second of three paths fails, the
// first is already gone, the third is untouched and the answer carries result 1.
void TcpCommonObject::serveDelete(Connection& connection, PacketHeader& answer) {
    const std::string text = readText(connection);
    for (const std::string& path : splitList(text, '|')) {
        if (refusedForNul(path) || platform::deleteTree(localPath(path)) != 0) {
            answer.result = 1;
            return;
        }
    }
}

// Takes the text as one path, so a "|" in it belongs to the name, unlike in serveDelete.
void TcpCommonObject::serveDeleteFile(Connection& connection, PacketHeader& answer) {
    const std::string path = readText(connection);
    if (refusedForNul(path) || platform::deleteTree(localPath(path)) != 0) {
        answer.result = 1;
    }
}

void TcpCommonObject::serveRename(Connection& connection, PacketHeader& answer) {
    // Both texts are taken off the stream before anything is checked; returning after the first
    // would leave the second to be read as the next header.
    const std::string source = readText(connection);
    const std::string target = readText(connection);
    if (refusedForNul(source) || refusedForNul(target)) {
        answer.result = 1;
        return;
    }
    const fs::path from = localPath(withoutTrailingSeparator(source));
    const fs::path to = localPath(withoutTrailingSeparator(target));
    if (!platform::linkStatus(from)) {
        return;
    }
    if (const int error = platform::renamePath(from, to)) {
        Log::write("cannot rename %s to %s: %s", from.c_str(), to.c_str(), std::strerror(error));
        answer.result = 1;
    }
}

void TcpCommonObject::serveMakeFolder(Connection& connection, PacketHeader& answer) {
    const std::string path = readText(connection);
    if (const int error = platform::makeFolder(localPath(path))) {
        // Carries the system's error number, where the other handlers answer with a plain 1.
        answer.result = static_cast<uint16_t>(error);
        Log::write("cannot create the folder %s: %s", path.c_str(), std::strerror(error));
    }
}

// Gives two answers: a kGetFilesList header opens the manifest, and the kGetFiles answer from
// answerAfter follows when the transfer is over. A version-1 asking side takes the second as its
// sign of completion.
void TcpCommonObject::serveGetFiles(Connection& connection) {
    const std::string text = readPackedText(connection);
    const TransferList list = buildTransferList(splitList(text, '|'), AppendTotal::WholeFile);
    const PacketHeader answer = makeHeader(kGetFilesList, true);
    const SendingSide side{[](const std::string& path) { return path; }, "GET_FILES", false, kServedDownloadTexts};
    sendManifest(connection, list, side, &answer);
}

void TcpCommonObject::serveSendFiles(Connection& connection) {
    // This answer is the go-ahead: the peer sends its manifest after receiving it, so it must go
    // out before the first read in receiveManifest.
    sendHeader(connection, makeHeader(kSendFilesList, true));
    const ReceivingSide side{[&](const std::string& path) { return uploadTarget(path, settings_.receiveFolder); },
                             false, kServedUploadTexts};
    receiveManifest(connection, side);
}

// ---- answers ----

void TcpCommonObject::parseResult(Connection& connection, const PacketHeader& packet) {
    // The take... calls for the two file lists run a whole transfer before they return, so no
    // further packet is handled in the meantime.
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
            // In version 2 this closing answer is dropped; takeGetFilesList has already posted
            // WM_DOWNLOAD_DONE when the transfer ended.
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

void TcpCommonObject::takeGetFilesList(Connection& connection) {
    // Clears a cancel left over from an earlier transfer, which would otherwise still be set when
    // this one begins.
    setTransferCancel(false);
    std::string localBase, remoteBase;
    {
        std::lock_guard guard(listMutex_);
        localBase = fileGetSourceFolder_;
        remoteBase = fileGetTargetFolder_;
    }
    const ReceivingSide side{[&](const std::string& path) { return downloadTarget(localBase, remoteBase, path); }, true,
                             kDownloadTexts};
    const int64_t missed = receiveManifest(connection, side);
    // lParam: how many items did not arrive, so that a caller can tell a clean download.
    owner_.send(WindowMessage{WM_DOWNLOAD_DONE, 0, missed, nullptr});
}

void TcpCommonObject::takeSendFilesList(Connection& connection) {
    std::vector<std::string> entries;
    std::string localBase, remoteBase;
    {
        std::lock_guard guard(listMutex_);
        // Copied under the lock, which is then let go, so that the window can still make requests
        // while the files are being sent.
        entries = sendFileList_;
        localBase = fileSendSourceFolder_;
        remoteBase = fileSendTargetFolder_;
    }
    const TransferList list = buildTransferList(entries, AppendTotal::Remainder);
    setTransferCancel(false);
    // The peer's path: its folder and our path below our folder, in the peer's form.
    auto remotePath = [&](const std::string& path) {
        // The extra 1 skips the separator after the folder. With localBase /home/u, remoteBase
        // C:\in and the path /home/u/a/b.txt, the relative part is a/b.txt and the peer is told
        // C:\in\a\b.txt. A path no longer than the folder's falls back to its last part.
        std::string relative = path.size() > localBase.size() ? path.substr(localBase.size() + 1) : fileName(path);
        std::replace(relative.begin(), relative.end(), '/', '\\');
        return remoteBase + "\\" + relative;
    };
    const SendingSide side{remotePath, "SEND_FILES", true, kUploadTexts};
    const TransferItem* stopped = sendManifest(connection, list, side, nullptr);
    if (stopped != nullptr) {
        Log::write(version() == 1 ? (stopped->isAppend() ? "Abort1" : "Abort2") : "upload stopped");
    }
    {
        std::lock_guard guard(listMutex_);
        sendFileList_.clear();
    }
    // Version 1 reports the end with two zeros, whether or not the upload was stopped; version 2
    // names the command and gives 1 for a stopped upload, 0 otherwise.
    if (version() == 1) {
        owner_.send(WindowMessage{WM_REMOTE_DONE, 0, 0, nullptr});
    } else {
        owner_.send(WindowMessage{WM_REMOTE_DONE, kSendFilesList, stopped != nullptr ? 1 : 0, nullptr});
    }
}

// ---- manifests ----

const TransferItem* TcpCommonObject::sendManifest(Connection& connection, const TransferList& list,
                                                  const SendingSide& side, const PacketHeader* leading) {
    {
        // The order on the wire is fixed, and receiveManifest reads it in step: optional header,
        // item count, folder count, byte total, then the items. A folder with two files goes out
        // as 3 and 1, followed by the total.
        auto lock = connection.lockWrites();
        if (leading != nullptr) {
            sendHeader(connection, *leading);
        }
        writeNumber(connection, static_cast<int64_t>(list.items.size()));
        writeNumber(connection, list.folderCount);
        writeNumber(connection, list.totalBytes);
    }
    int64_t filesBefore = 0;
    for (const TransferItem& item : list.items) {
        const std::string wirePath = side.pathOnWire(item.path);
        const int64_t size = item.isFolder() ? 0 : localFileSize(item.path);
        {
            // Covers one item's path, size and mode, and is released before the wait for the
            // peer's offset.
            auto lock = connection.lockWrites();
            writeText(connection, wirePath);
            Log::write("%s1 : %s", side.logLabel, wirePath.c_str());
            writeNumber(connection, size);
            writeText(connection, item.mode);
            Log::write("%s2 : %s", side.logLabel, item.mode.c_str());
        }
        // A folder has no reply and no chunks; reading an offset for it would block, since the
        // receiver sends none.
        if (item.isFolder()) {
            continue;
        }
        ++filesBefore;
        if (side.announces) {
            pump_.announce(item.path, list.totalBytes, size, list.fileCount(), filesBefore);
        }
        // The receiver answers for each file, whatever its mode, so the number must be read even
        // when it goes unused. If the peer holds 400 bytes, an append starts at 400; other modes
        // start at 0.
        const int64_t offset = readNumber(connection);
        const std::string name = fileName(item.path);
        if (version() == 2) {
            postStatus(side.texts.code, name + side.texts.start);
            Log::write("Head : %d, Tail : %d, Header : %d", static_cast<int>(kChunkHeaderSize),
                       static_cast<int>(kChunkReplySize), static_cast<int>(kPacketHeaderSize));
        }
        const ChunkPump::Result result = pump_.send(connection, localPath(item.path), item.isAppend() ? offset : 0);
        if (version() == 2) {
            postStatus(side.texts.code,
                       name + (result == ChunkPump::Result::Stopped ? side.texts.failure : side.texts.success));
        }
        if (result == ChunkPump::Result::Stopped) {
            // Points into `list`, so it is valid just as long as the caller keeps the list.
            return &item;
        }
    }
    return nullptr;
}

// Returns how many files were not received plus how many folders were refused. A stopped file
// counts too, so the result is at least 1 whenever the loop ends early.
int64_t TcpCommonObject::receiveManifest(Connection& connection, const ReceivingSide& side) {
    const int64_t count = readNumber(connection);
    const int64_t folders = readNumber(connection);
    const int64_t total = readNumber(connection);
    // More folders than items would make the file count shown below negative: 3 items with 4
    // folders would give -1.
    if (count < 0 || folders < 0 || folders > count || total < 0) {
        throw ProtocolError("manifest counts out of range: " + std::to_string(count) + " items, " +
                            std::to_string(folders) + " folders, " + std::to_string(total) + " bytes");
    }
    int64_t missed = 0;
    int64_t filesBefore = 0;
    for (int64_t i = 0; i < count; ++i) {
        // Path, size and mode are all read before anything is decided, so a refused item leaves
        // the stream at the right place.
        const std::string path = readText(connection);
        const int64_t size = readNumber(connection);
        const auto target = side.target(path);
        const std::string mode = readText(connection);
        // Files alone are announced: a folder announced as "file n+1 of n" showed a count beyond the total
        // and left its name in the display, as the sending side never does.
        if (side.announces && mode != kModeFolder) {
            // With 3 items of which 1 is a folder, the first file is announced as 1 of 2.
            pump_.announce(path, total, size, count - folders, filesBefore + 1);
        }
        if (!target) {
            Log::write("refused %s: it would leave the folder chosen for it", path.c_str());
        }
        if (mode == kModeFolder) {
            if (target) {
                createFolder(*target);
            } else {
                ++missed;
            }
            continue;
        }
        ++filesBefore;
        const bool append = mode == kModeAppend;
        // Sent for a refused file as well, because the sender waits for a number before its
        // chunks. It is the size already on disk for an append, and 0 otherwise.
        writeNumber(connection, append && target ? localFileSize(target->string()) : 0);
        const std::string name = fileName(path);
        if (version() == 2) {
            postStatus(side.texts.code, name + side.texts.start);
            Log::write("FILE_RECEIVE : %s", target ? target->c_str() : "(skipped)");
        }
        // A refused file is still received, with a null target, since the sender goes on to send
        // its chunks. It counts as missed even when the result is Done.
        const ChunkPump::Result result = pump_.receive(connection, target ? &*target : nullptr, append);
        const bool received = target && result == ChunkPump::Result::Done;
        if (version() == 2) {
            postStatus(side.texts.code, name + (received ? side.texts.success : side.texts.failure));
        }
        missed += received ? 0 : 1;
        if (result == ChunkPump::Result::Stopped) {
            break;
        }
    }
    return missed;
}

}  // namespace rurovaz::tobrel
