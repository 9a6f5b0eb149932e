#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "common/core/Clock.h"
#include "common/core/WindowSink.h"
#include "filetransfer/engine/Connection.h"
#include "filetransfer/engine/EngineSettings.h"
#include "filetransfer/engine/Wire.h"

namespace rurovaz::tobrel {

// Moves one file's data over a connection: a chunk header before every chunk
// and a reply after every full one, so that either side can stop between
// chunks. Reads and writes the local file, reports progress to the window and,
// when sending under the speed limit, slows down to the limit.
class ChunkPump {
public:
    static constexpr int kChunkSize = 0x80000;
    // Small steps let the speed limit act evenly.
    static constexpr int kLimitedChunkSize = 4096;

    enum class Result {
        Done,       // sent, or received and kept
        Nothing,    // the sender had nothing left to send
        Stopped,    // a cancel or a stop reply ended it; the whole transfer ends
        NotStored,  // the data came but could not be kept (the file did not open or take it)
    };

    ChunkPump(WindowSink& owner, const EngineSettings& settings);
    ChunkPump(const ChunkPump&) = delete;
    ChunkPump& operator=(const ChunkPump&) = delete;

    // On: the limit by the application type (250 KB/s for Qora, else 500) and 4 KiB chunks.
    void setSpeedLimit(bool on);
    bool speedLimit() const { return speedLimit_; }
    int limitSpeedValue() const { return limitSpeed_; }
    int chunkSize() const { return chunkSize_; }

    // Set by the window's cancel; tested between chunks.
    void setCancel(bool cancel) { cancel_.store(cancel); }
    bool cancelled() const { return cancel_.load(); }

    // The asking side's records before an item's data: its name, the totals
    // and its size; the item's time starts here.
    void announce(const std::string& path, int64_t total, int64_t size, int64_t fileCount, int64_t fileNumber);

    // Sends `file` from `startOffset` (from its end when the offset cannot be
    // reached). A file that cannot be read throws platform::FileError.
    Result send(Connection& connection, const std::filesystem::path& file, int64_t startOffset);
    // Receives into `file`, appending or replacing; without a file the data is
    // read and dropped and the sender is told to go on (the item is skipped).
    // A file that cannot be opened stops the sender at its first full chunk.
    Result receive(Connection& connection, const std::filesystem::path* file, bool append);

private:
    void reportProgress(int64_t workSize, int64_t nowSize, bool isSend, bool end);
    ChunkHeader readChunkHeader(Connection& connection);

    WindowSink& owner_;
    Clock& clock_;
    const AppType appType_;
    std::atomic<bool> cancel_{false};
    int chunkSize_ = kChunkSize;
    bool speedLimit_ = false;
    int limitSpeed_ = 0;

    // Timing of the current file.
    Clock::TimePoint startTime_{};
    int64_t totalSize_ = 0;
    // One chunk, reused for every chunk of every file.
    std::vector<uint8_t> chunk_;
};

}  // namespace rurovaz::tobrel
