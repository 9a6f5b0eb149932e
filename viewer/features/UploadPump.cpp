/*
 * Sends one local file in chunks on its own thread, then an end message with the time in
 * milliseconds since the epoch. What sendChunks() returns decides about that message: true lets
 * run() send it, even after a cancel or a file error, while false, after a failed send, makes
 * run() skip it.
 */
#include "viewer/features/UploadPump.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "common/core/Log.h"
#include "platform/files/LocalFile.h"
#include "viewer/core/ClientMessages.h"

namespace rurovaz::viewer {

UploadPump::UploadPump(ByteStream& stream, Clock& clock, std::filesystem::path localFile, Clock::Duration pause,
                       const std::atomic<bool>& cancelled)
    : stream_(stream), clock_(clock), localFile_(std::move(localFile)), pause_(pause), cancelled_(cancelled) {}

// Joined here, before the members that run() reads are destroyed.
UploadPump::~UploadPump() { stopAndJoin(); }

void UploadPump::run() {
    if (!sendChunks()) {
        return;
    }
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    try {
        stream_.send(client::uploadEnd(std::chrono::duration_cast<std::chrono::milliseconds>(now).count()));
    } catch (const std::exception& e) {
        Log::write("SendUploadEnd Error: %s", e.what());
    }
}

bool UploadPump::sendChunks() {
    std::optional<platform::LocalFile> file;
    try {
        file.emplace(localFile_, platform::LocalFile::Access::Read);
    } catch (const platform::FileError& e) {
        Log::write("upload file not opened: %s", e.what());
        return true;
    }
    std::vector<uint8_t> chunk(client::kFileChunkSize);
    // Both flags are looked at once per chunk, so a cancel takes effect after the current send and
    // its pause.
    while (!cancelled_ && !isStopping()) {
        const int64_t left = file->size() - file->position();
        if (left <= 0) {
            break;
        }
        // The last chunk may be shorter: with chunks of 8,192 bytes, a file of 20,000 goes as
        // 8,192, 8,192 and 3,616.
        const size_t count = static_cast<size_t>(std::min<int64_t>(left, client::kFileChunkSize));
        try {
            file->readExactly(chunk.data(), count);
        } catch (const platform::FileError& e) {
            Log::write("upload file not read: %s", e.what());
            break;
        }
        try {
            stream_.send(client::uploadData({chunk.data(), count}));
        } catch (const std::exception& e) {
            Log::write("SendUploadData Error");
            Log::write("%s", e.what());
            return false;
        }
        clock_.sleepFor(pause_);
    }
    return true;
}

}  // namespace rurovaz::viewer
