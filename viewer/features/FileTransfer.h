#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/core/Clock.h"
#include "common/core/WindowSink.h"
#include "platform/files/BufferedFileWriter.h"
#include "viewer/core/ByteStream.h"
#include "viewer/core/ClientMessages.h"
#include "viewer/features/OperatorPrompts.h"
#include "viewer/features/SessionTimeline.h"
#include "viewer/features/TransferWindow.h"
#include "viewer/features/UploadPump.h"

namespace rurovaz::viewer {

// One file moved to or from the remote PC inside the session, over the file commands: the operator's side of
// the exchange, one transfer at a time. The operator's steps (upload(), downloadRequested(), step() for 5121 and
// 5122, cancel()) come on the window thread; the agent's messages (remoteFileName(), fileCommand()) on the
// session thread, which never waits for the window: it posts 5121 and 5122 to the frame.
class FileTransfer {
public:
    // Main-window commands the session thread posts.
    static constexpr uint32_t kAcceptedCommand = 5121;      // show the progress; an upload starts sending
    static constexpr uint32_t kDownloadPathCommand = 5122;  // choose the local folder

    struct Links {
        ByteStream& stream;
        WindowSink& frame;
        TransferWindow& window;
        OperatorPrompts& prompts;
        Clock& clock;
        // Each whole transfer is noted there with its file's name and size; none when absent.
        SessionTimeline* timeline = nullptr;
    };

    // Through the relay the upload pauses longer between chunks.
    FileTransfer(Links links, bool throughRelay);
    ~FileTransfer();
    FileTransfer(const FileTransfer&) = delete;
    FileTransfer& operator=(const FileTransfer&) = delete;

    // 40069, after the right and the level were checked: choose a file, then name it to the agent (extension 89).
    void upload();
    // 40070, after extension 91 went out: the agent's path for it is awaited.
    void downloadRequested();
    // 5121 and 5122.
    void step(uint32_t command);
    // The progress window's button, or the window closed.
    void cancel() { cancelled_ = true; }

    // Session thread: extensions 90 and 92.
    void remoteFileName(bool upload, const std::string& name);
    // Session thread: an agent's file command with its body as read.
    void fileCommand(uint32_t code, const std::vector<uint8_t>& body);

    // What a test or the window may ask: whether a transfer is under way.
    bool busy() const;

private:
    enum class Phase { Idle, Requested, PathKnown, Started, Accepted };
    enum class Direction { None, Upload, Download };

    void sendUploadStart(const std::string& remoteFolder);
    void chooseDownloadPlace();
    void downloadAccepted(const std::vector<uint8_t>& body);
    void downloadData(const std::vector<uint8_t>& data);
    void errorReply(const std::vector<uint8_t>& body);
    // Session thread: a download data request; a failed send ends the session.
    void requestChunk();
    void finish();
    // Writes what the download holds and closes its file (mutex_ held); false, logged, when the writing failed.
    bool closeDownload();
    // `what` ("upload", "download") of the file just moved, with its name and size.
    void noteWhole(const char* what, const std::string& fileName, const std::filesystem::path& localFile);

    Links links_;
    const bool throughRelay_;
    // Built once: every chunk of a download asks with the same bytes.
    const std::vector<uint8_t> chunkRequest_ = client::downloadDataRequest();
    std::atomic<bool> cancelled_{false};

    mutable std::mutex mutex_;  // everything below: both threads reach it
    Phase phase_ = Phase::Idle;
    Direction direction_ = Direction::None;
    std::filesystem::path localFile_;  // upload: the file sent; download: the file written
    std::string fileName_;             // the bare name the progress window shows
    std::string remotePath_;
    int chunkCount_ = 1;
    std::optional<platform::BufferedFileWriter> download_;
    std::unique_ptr<UploadPump> pump_;
};

}  // namespace rurovaz::viewer
