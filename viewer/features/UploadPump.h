#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>

#include "common/core/Clock.h"
#include "common/core/Thread.h"
#include "viewer/core/ByteStream.h"

namespace rurovaz::viewer {

// The upload thread: sends the local file in chunks of 8,192 bytes as upload data, pausing after each one (the
// agent's replies do not pace it), until the file ends or the cancel flag is set; then the upload end with the
// current time. A file that cannot be opened sends the upload end at once; a failed send ends the thread.
class UploadPump final : public Thread {
public:
    UploadPump(ByteStream& stream, Clock& clock, std::filesystem::path localFile, Clock::Duration pause,
               const std::atomic<bool>& cancelled);
    ~UploadPump() override;

    // The pause after each chunk: longer through the relay, which shares its line with the picture.
    static constexpr std::chrono::milliseconds kRelayPause{50};
    static constexpr std::chrono::milliseconds kDirectPause{10};

protected:
    void run() override;

private:
    // False when the send failed.
    bool sendChunks();

    ByteStream& stream_;
    Clock& clock_;
    const std::filesystem::path localFile_;
    const Clock::Duration pause_;
    const std::atomic<bool>& cancelled_;
};

}  // namespace rurovaz::viewer
