/*
 * Moves one file at a time between the operator's disk and the agent, with phase_ as the state
 * that decides which reply is acceptable. An upload goes from Requested to Started when the agent
 * names its folder, then to Accepted, where a pump thread sends the data. A download goes through
 * PathKnown while the operator picks a place, then pulls chunk after chunk until the end reply.
 * Dialogs and step() belong to the window thread, agent replies to the session thread; mutex_
 * guards the state they share, and posted commands carry work from the session thread to the
 * window.
 */
#include "viewer/features/FileTransfer.h"

#include <algorithm>
#include <cstdint>

#include "common/core/Log.h"
#include "platform/files/FileSystem.h"
#include "viewer/core/ClientMessages.h"
#include "viewer/features/RemoteFileName.h"
#include "viewer/features/ViewerTexts.h"

namespace rurovaz::viewer {

FileTransfer::FileTransfer(Links links, bool throughRelay) : links_(links), throughRelay_(throughRelay) {}

FileTransfer::~FileTransfer() {
    // The cancel mark is set first, so it already stands while the pump is being torn down.
    cancelled_ = true;
    pump_.reset();
}

bool FileTransfer::busy() const {
    std::lock_guard<std::mutex> guard(mutex_);
    // Wider than the test in upload(): Requested and PathKnown count as busy here too.
    return phase_ != Phase::Idle;
}

void FileTransfer::upload() {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        // Requested and PathKnown do not block, so a request the agent never answered can be
        // replaced by a new one.
        if (phase_ == Phase::Started || phase_ == Phase::Accepted) {
            Log::write("file upload not started: a transfer is under way");
            return;
        }
    }
    // The mutex is free while the dialog is open; holding it would stall the session thread's
    // replies.
    const std::optional<std::filesystem::path> chosen = links_.window.chooseUploadFile();
    if (!chosen) {
        return;
    }
    const std::optional<platform::FileStatus> status = platform::fileStatus(*chosen);
    const int64_t size = status ? status->size : 0;
    const std::string name = chosen->filename().string();
    {
        std::lock_guard<std::mutex> guard(mutex_);
        // Set before the name is sent, because the agent's answer may arrive at once and
        // sendUploadStart() accepts it only in Requested.
        phase_ = Phase::Requested;
        direction_ = Direction::Upload;
        localFile_ = *chosen;
        fileName_ = name;
        // Scale of the progress display, in whole chunks and at least 1: two and a half chunks
        // give 2, an empty or unreadable file gives 1.
        chunkCount_ = static_cast<int>(std::max<int64_t>(1, size / client::kFileChunkSize));
    }
    try {
        links_.stream.send(client::uploadName(name));
    } catch (const std::exception& e) {
        Log::write("upload name not sent: %s", e.what());
        finish();
    }
}

void FileTransfer::downloadRequested() {
    std::lock_guard<std::mutex> guard(mutex_);
    if (phase_ == Phase::Started || phase_ == Phase::Accepted) {
        Log::write("file download not requested: a transfer is under way");
        return;
    }
    // Nothing is sent from here; this state is what lets remoteFileName() accept the path that
    // follows.
    phase_ = Phase::Requested;
    direction_ = Direction::Download;
}

// For an upload `name` is the remote folder, for a download the full path of the remote file.
void FileTransfer::remoteFileName(bool upload, const std::string& name) {
    if (upload) {
        sendUploadStart(name);
        return;
    }
    Log::write("Download File = %s", name.c_str());
    const std::optional<std::string> local = downloadFileName(name);
    std::lock_guard<std::mutex> guard(mutex_);
    if (phase_ != Phase::Requested || direction_ != Direction::Download) {
        Log::write("download path without a request ignored");
        return;
    }
    // A path that yields no usable local name ends the request before the operator is asked
    // anything.
    if (!local) {
        phase_ = Phase::Idle;
        return;
    }
    remotePath_ = name;
    fileName_ = *local;
    phase_ = Phase::PathKnown;
    // Posted because the folder dialog must run on the window thread; step() picks it up there.
    links_.frame.post(commandMessage(kDownloadPathCommand));
}

void FileTransfer::sendUploadStart(const std::string& remoteFolder) {
    std::string remotePath;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        if (phase_ != Phase::Requested || direction_ != Direction::Upload) {
            Log::write("upload folder without a request ignored");
            return;
        }
        // Folder D:\Temp and file a.txt give D:\Temp\a.txt; the local copy is used for logging and
        // sending after the lock is released.
        remotePath = remoteFolder + "\\" + fileName_;
        remotePath_ = remotePath;
        phase_ = Phase::Started;
    }
    Log::write("Upload File = %s", remotePath.c_str());
    try {
        links_.stream.send(client::uploadStart(remotePath));
    } catch (const std::exception&) {
        Log::write("SendUploadStart Error");
        // Passed on to the caller, unlike in upload(), which handles a failed send itself.
        throw;
    }
}

void FileTransfer::step(uint32_t command) {
    if (command == kDownloadPathCommand) {
        chooseDownloadPlace();
        return;
    }
    if (command != kAcceptedCommand) {
        return;
    }
    std::lock_guard<std::mutex> guard(mutex_);
    if (direction_ != Direction::Upload || phase_ != Phase::Accepted) {
        return;  // a download flows from the session thread alone
    }
    pump_.reset();  // the last upload's thread has sent its end by now
    // Only an accepted upload gets here, so localFile_ is settled; the pause depends on the route
    // fixed at construction.
    pump_ =
        std::make_unique<UploadPump>(links_.stream, links_.clock, localFile_,
                                     throughRelay_ ? UploadPump::kRelayPause : UploadPump::kDirectPause, cancelled_);
    pump_->resume();
}

void FileTransfer::chooseDownloadPlace() {
    std::string name;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        // A posted command can arrive after the state has moved on; it is then dropped.
        if (phase_ != Phase::PathKnown) {
            return;
        }
        // Copied so that the dialogs below run without the mutex.
        name = fileName_;
    }
    const std::optional<std::filesystem::path> folder = links_.window.chooseDownloadFolder();
    if (!folder) {
        finish();
        return;
    }
    const std::filesystem::path target = *folder / name;
    if (platform::fileStatus(target)) {
        if (!links_.prompts.ask(text::k276OverwriteQuestion)) {
            finish();
            return;
        }
        try {
            // Tests whether the existing file can be opened for writing before the agent is asked
            // for anything. The probe is gone at the end of the block, ahead of the real open in
            // downloadAccepted().
            platform::LocalFile probe(target, platform::LocalFile::Access::Append);
        } catch (const platform::FileError& e) {
            Log::write("%s", e.what());
            links_.window.showFailure(text::k277DownloadFailed);
            finish();
            return;
        }
    }
    std::string remotePath;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        localFile_ = target;
        remotePath = remotePath_;
        phase_ = Phase::Started;
        // Stays None until the agent accepts; an error reply before that is reported as a failed
        // download.
        direction_ = Direction::None;
        cancelled_ = false;
    }
    try {
        links_.stream.send(client::downloadStart(remotePath));
    } catch (const std::exception& e) {
        // The session thread sees the broken connection on its next read and ends the session.
        Log::write("SendDownloadStart Error");
        Log::write("%s", e.what());
        finish();
    }
}

void FileTransfer::fileCommand(uint32_t code, const std::vector<uint8_t>& body) {
    switch (code) {
        case client::kUploadStartAccepted: {
            std::lock_guard<std::mutex> guard(mutex_);
            direction_ = Direction::Upload;
            phase_ = Phase::Accepted;
            cancelled_ = false;
            // Called with mutex_ held, so the window must not call back into a method here that
            // locks it, such as busy().
            links_.window.showProgress(fileName_, chunkCount_);
            links_.frame.post(commandMessage(kAcceptedCommand));
            break;
        }
        case client::kUploadDataReceived:
            links_.window.advanceProgress();
            break;
        case client::kUploadEndAccepted: {
            std::string fileName;
            std::filesystem::path localFile;
            {
                // Copied out because noteWhole() goes to the disk and should not hold the mutex
                // meanwhile.
                std::lock_guard<std::mutex> guard(mutex_);
                fileName = fileName_;
                localFile = localFile_;
            }
            noteWhole("upload", fileName, localFile);
            finish();  // before the window hears of it: a new transfer may start at once
            links_.window.closeProgress();
            break;
        }
        case client::kDownloadStartAccepted:
            downloadAccepted(body);
            break;
        case client::kDownloadData:
            downloadData(body);
            break;
        case client::kDownloadEnd: {
            std::string fileName;
            std::filesystem::path localFile;
            bool written = false;
            {
                std::lock_guard<std::mutex> guard(mutex_);
                // Flushing decides success: if it fails, the operator sees a failure and the
                // timeline gets no entry.
                written = closeDownload();
                phase_ = Phase::Idle;
                fileName = fileName_;
                localFile = localFile_;
            }
            if (!written) {
                links_.window.showFailure(text::k277DownloadFailed);
                break;
            }
            noteWhole("download", fileName, localFile);
            links_.window.closeProgress();
            break;
        }
        case client::kFileError:
            errorReply(body);
            break;
        default:
            Log::write("file command 0x%08X not expected", code);
            break;
    }
}

void FileTransfer::downloadAccepted(const std::vector<uint8_t>& body) {
    uint32_t count = 0;
    for (size_t i = 0; i < body.size() && i < 4; ++i) {
        // Low byte first: 2C 01 00 00 gives 44 + 256 = 300. Missing bytes count as zero, so a
        // short body is no error.
        count |= uint32_t{body[i]} << (8 * i);
    }
    {
        std::lock_guard<std::mutex> guard(mutex_);
        if (phase_ != Phase::Started) {
            Log::write("download accepted without a request ignored");
            return;
        }
        // Keeps the count within a positive int; an empty body gives 0, which becomes 1.
        chunkCount_ = static_cast<int>(std::clamp<uint32_t>(count, 1, INT32_MAX));
        direction_ = Direction::Download;
        phase_ = Phase::Accepted;
        // A mark left from an earlier transfer would end this one after its first chunk.
        cancelled_ = false;
        links_.window.showProgress(fileName_, chunkCount_);
        links_.frame.post(commandMessage(kAcceptedCommand));
        try {
            // If the file cannot be opened, the return below skips requestChunk(), so no data is
            // asked for.
            download_.emplace(platform::LocalFile(localFile_, platform::LocalFile::Access::Replace));
        } catch (const platform::FileError& e) {
            Log::write("%s", e.what());
            links_.window.showFailure(text::k277DownloadFailed);
            phase_ = Phase::Idle;
            return;
        }
    }
    // The agent is asked for each chunk: the first here, later ones in downloadData(). Sent after
    // the lock is released, so a slow send does not block the window thread.
    requestChunk();
}

void FileTransfer::downloadData(const std::vector<uint8_t>& data) {
    // Read once for the whole call. A cancel that comes after the next chunk was requested takes
    // effect when that chunk arrives, while the file is still open for it.
    const bool cancelled = cancelled_;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        if (!download_) {
            Log::write("download data without an open file ignored");
            return;
        }
    }
    // The next chunk is asked for before this one is written, so the disk works while the agent answers.
    if (!cancelled) {
        requestChunk();
    }
    std::lock_guard<std::mutex> guard(mutex_);
    try {
        // download_ is not tested again after relocking; this relies on fileCommand() calls coming
        // one at a time, so no other reply closes the file in between.
        download_->write(data.data(), data.size());
    } catch (const platform::FileError& e) {
        Log::write("%s", e.what());
        // The chunk already requested may still arrive; the check for an open file above then
        // ignores it.
        download_.reset();
        phase_ = Phase::Idle;
        links_.window.showFailure(text::k277DownloadFailed);
        return;
    }
    links_.window.advanceProgress();
    // The last chunk is still written before the file is closed, and the partial file is not
    // deleted here.
    if (cancelled) {
        closeDownload();
        phase_ = Phase::Idle;
        links_.window.closeProgress();
    }
}

void FileTransfer::requestChunk() {
    try {
        links_.stream.send(chunkRequest_);
    } catch (const std::exception&) {
        Log::write("SendRequestDownloadData Error");
        throw;
    }
}

void FileTransfer::errorReply(const std::vector<uint8_t>& body) {
    bool upload = false;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        closeDownload();  // what arrived stays on disk
        // Read under the lock together with the phase change; anything but Upload, None included,
        // picks the download text.
        upload = direction_ == Direction::Upload;
        phase_ = Phase::Idle;
    }
    Log::write("Error %s", std::string(body.begin(), body.end()).c_str());
    links_.window.showFailure(upload ? text::k274UploadFailed : text::k277DownloadFailed);
}

// The caller must hold mutex_, which this does not lock itself. Returns true when no file is open,
// false only when the flush fails; the file is let go either way.
bool FileTransfer::closeDownload() {
    if (!download_) {
        return true;
    }
    bool written = true;
    try {
        download_->flush();
    } catch (const platform::FileError& e) {
        Log::write("%s", e.what());
        written = false;
    }
    download_.reset();
    return written;
}

void FileTransfer::noteWhole(const char* what, const std::string& fileName, const std::filesystem::path& localFile) {
    if (links_.timeline == nullptr) {
        return;
    }
    std::error_code error;
    // The error_code form does not throw, so a file that has vanished is noted with "size unknown"
    // and the transfer still ends normally.
    const uintmax_t size = std::filesystem::file_size(localFile, error);
    links_.timeline->noteEvent(TimelineEvent::FileTransfer,
                               std::string(what) + " " + fileName + ", " +
                                   (error ? std::string("size unknown") : std::to_string(size) + " bytes"));
}

// Takes mutex_ itself, so it must not be called with the lock held. Only the phase is reset; names
// and paths stay until the next transfer overwrites them.
void FileTransfer::finish() {
    std::lock_guard<std::mutex> guard(mutex_);
    phase_ = Phase::Idle;
}

}  // namespace rurovaz::viewer
