/*
 * Runs both ends of a transfer that goes one chunk at a time: send() writes a header and a full
 * chunk, then waits for the reply that receive() gives after storing or dropping it. A last header
 * with index 0 brings the tail, which gets no reply. Headers carry a chunk count and a tail size,
 * and receive() cuts the stream by its own chunkSize_, so both ends need the same setting. The
 * cancel flag is looked at between chunks, and startTime_, set anew for each item, is the base of
 * the speed that reportProgress() shows and limits.
 */
#include "filetransfer/engine/ChunkPump.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <optional>

#include "common/core/Log.h"
#include "filetransfer/engine/WindowMessages.h"
#include "platform/files/FileSystem.h"
#include "platform/files/LocalFile.h"

namespace rurovaz::tobrel {

using platform::LocalFile;

ChunkPump::ChunkPump(WindowSink& owner, const EngineSettings& settings)
    : owner_(owner), clock_(*settings.clock), appType_(settings.appType) {}

void ChunkPump::setSpeedLimit(bool on) {
    speedLimit_ = on;
    if (on) {
        limitSpeed_ = appType_ == AppType::Qora ? 250 : 500;
        // This changes how the stream is cut, not just the pace, so it has to be settled before an
        // item starts: send() and receive() size chunk_ once, on entry.
        chunkSize_ = kLimitedChunkSize;
    }
}

void ChunkPump::announce(const std::string& path, int64_t total, int64_t size, int64_t fileCount, int64_t fileNumber) {
    owner_.send(textMessage(WM_TRANSFER_PROGRESS, kProgressName, path));
    owner_.send(progressMessage(kProgressNewFile, ProgressRecord{total, size, static_cast<int32_t>(fileCount),
                                                                 static_cast<int32_t>(fileNumber), 0}));
    startTime_ = clock_.now();
    // Kept because reportProgress() repeats the item's size in every record; the overall total and
    // the file numbers go out only in the new-file record above.
    totalSize_ = size;
    owner_.send(progressMessage(kProgressFileSize, ProgressRecord{0, size, 0, 0, 0}));
}

void ChunkPump::reportProgress(int64_t workSize, int64_t nowSize, bool isSend, bool end) {
    double averageSpeed = 0;
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(clock_.now() - startTime_);
    // Whole seconds kept to 16 bits, as the elapsed time is split into a clock time.
    const int64_t milliseconds = elapsed.count() % 1000;
    const int64_t seconds = ((elapsed.count() / 1000) % 86400) & 0xFFFF;
    const double dSec = static_cast<double>(seconds) + static_cast<double>(milliseconds) / 1000.0;
    // A report within the same millisecond as the start has no time to divide by; its speed stays
    // 0 and so causes no wait.
    if (dSec > 0) {
        averageSpeed = static_cast<double>(workSize) / 1024.0 / dSec;
    }
    owner_.send(progressMessage(kProgressBytes, ProgressRecord{totalSize_, nowSize, 0, 0, averageSpeed}));
    // Only the sender is slowed, and not after the tail, when nothing of the item is left to hold
    // back.
    if (isSend && speedLimit_ && !end && limitSpeed_ > 0 && averageSpeed > limitSpeed_) {
        // Wait until the bytes sent so far match the limit. (Waiting one millisecond per
        // KB/s of excess overshoots badly early in a file, when a few chunks in a
        // millisecond read as a huge speed, and the rate then falls far below the limit.)
        const double dueSeconds = static_cast<double>(workSize) / 1024.0 / limitSpeed_;
        // With a limit of 500, 102400 bytes (100 KB) sent in 0.05 s read as 2000 KB/s; they were
        // due at 0.2 s, so the wait is 150000 microseconds.
        const auto wait = std::chrono::microseconds(std::llround((dueSeconds - dSec) * 1e6));
        if (wait.count() > 0) {
            clock_.sleepFor(wait);
        }
    }
}

ChunkPump::Result ChunkPump::send(Connection& connection, const std::filesystem::path& path, int64_t startOffset) {
    LocalFile file(path, LocalFile::Access::Read);
    const int64_t size = file.size();
    if (startOffset < 0 || !file.seek(startOffset)) {
        // From the end, nothing is left to send, so a bad offset takes the kChunkNothing path
        // below instead of failing.
        file.seekToEnd();
    }
    const int64_t start = file.position();
    const int64_t rest = std::max<int64_t>(0, size - start);
    ChunkHeader header;
    // With 0x80000-byte chunks, 1200000 remaining bytes make 2 full chunks and a tail of 151424.
    header.chunkCount = static_cast<int32_t>(rest / chunkSize_);
    header.tailSize = static_cast<int32_t>(rest % chunkSize_);
    // An empty file ends here too. The peer still gets a header, as it is waiting for one, and a
    // pending cancel is cleared.
    if (start >= size) {
        header.chunkState = kChunkNothing;
        setCancel(false);
        connection.write(header.encode());
        return Result::Nothing;
    }
    startTime_ = clock_.now();
    chunk_.resize(static_cast<size_t>(chunkSize_));
    for (int32_t i = 1; i <= header.chunkCount; ++i) {
        // A cancel travels as a header without data, and the receiver sends no reply to it. The
        // flag is not tested again after the last full chunk, so the tail then goes out
        // regardless.
        if (cancelled()) {
            header.chunkState = kChunkCancelled;
        }
        header.chunkIndex = i;
        if (header.chunkState == kChunkCancelled) {
            connection.write(header.encode());
            return Result::Stopped;
        }
        file.readExactly(chunk_.data(), chunk_.size());
        {
            // The lock covers just the header and its data. It must not last through the progress
            // report, which may sleep, or the wait for the reply, or other writers would be held
            // up as well.
            auto lock = connection.lockWrites();
            connection.write(header.encode());
            connection.write(chunk_.data(), chunk_.size());
        }
        reportProgress(file.position() - start, file.position(), true, false);
        std::array<uint8_t, kChunkReplySize> reply{};
        connection.readExact(reply.data(), reply.size());
        if (decodeChunkReply(reply) == kReplyStop) {
            return Result::Stopped;
        }
    }
    // Sent even when there is no tail, since the receiver reads another header after every full
    // chunk: exactly 1048576 bytes give the indexes 1, 2 and 0, the last with no data.
    header.chunkIndex = 0;
    auto lock = connection.lockWrites();
    connection.write(header.encode());
    if (header.tailSize != 0) {
        file.readExactly(chunk_.data(), static_cast<size_t>(header.tailSize));
        connection.write(chunk_.data(), static_cast<size_t>(header.tailSize));
        // Released early so that the window is not called while other writers wait.
        lock.unlock();
        reportProgress(file.position() - start, file.position(), true, true);
    }
    return Result::Done;
}

ChunkHeader ChunkPump::readChunkHeader(Connection& connection) {
    std::array<uint8_t, kChunkHeaderSize> bytes{};
    connection.readExact(bytes.data(), bytes.size());
    const ChunkHeader header = ChunkHeader::decode(bytes);
    // The tail is read into chunk_, which holds chunkSize_ bytes, so this bound keeps it inside
    // the buffer; a negative size would turn huge when cast to size_t.
    if (header.chunkCount < 0 || header.tailSize < 0 || header.tailSize >= chunkSize_ ||
        header.chunkState > kChunkCancelled) {
        throw ProtocolError("chunk header out of range: count " + std::to_string(header.chunkCount) + ", tail " +
                            std::to_string(header.tailSize) + ", state " + std::to_string(header.chunkState));
    }
    return header;
}

namespace {

// Every header of one item repeats the first one's chunk count and tail size
// and numbers the full chunks 1, 2, ... up to the count, the tail's header 0;
// anything else would write more (or other) data than the item holds.
void requireInSequence(const ChunkHeader& header, const ChunkHeader& first, int32_t index) {
    if (header.chunkCount != first.chunkCount || header.tailSize != first.tailSize || header.chunkIndex != index) {
        throw ProtocolError("chunk header out of sequence: count " + std::to_string(header.chunkCount) + ", index " +
                            std::to_string(header.chunkIndex) + ", tail " + std::to_string(header.tailSize) +
                            " where count " + std::to_string(first.chunkCount) + ", index " + std::to_string(index) +
                            ", tail " + std::to_string(first.tailSize) + " was due");
    }
}

// The receiving file, or nothing when there is none to keep the data in.
std::optional<LocalFile> openTarget(const std::filesystem::path& path, bool append) {
    if (path.has_parent_path()) {
        // A failure here is only logged; whether the file opens decides what happens to the data.
        if (const int error = platform::createFolders(path.parent_path())) {
            Log::write("cannot create the folder %s: %s", path.parent_path().c_str(), std::strerror(error));
        }
    }
    try {
        return LocalFile(path, append ? LocalFile::Access::Append : LocalFile::Access::Replace);
    } catch (const platform::FileError& error) {
        Log::write("%s; the data is not kept", error.what());
        // Returned rather than thrown so that receive() can still answer the sender and keep the
        // connection in step.
        return std::nullopt;
    }
}

}  // namespace

ChunkPump::Result ChunkPump::receive(Connection& connection, const std::filesystem::path* path, bool append) {
    std::optional<LocalFile> file = path != nullptr ? openTarget(*path, append) : std::nullopt;
    const int64_t start = file ? file->position() : 0;
    // A skipped item is read and dropped; a file that cannot keep the data stops the sender.
    const bool dropping = path == nullptr;
    // Clearing `file` on a failed write is what carries the failure on: after a full chunk the
    // reply becomes a stop, after the tail the result becomes NotStored.
    auto keep = [&](size_t size, bool end) {
        try {
            file->writeAll(chunk_.data(), size);
        } catch (const platform::FileError& error) {
            Log::write("%s; the rest is not kept", error.what());
            file.reset();
            return false;
        }
        reportProgress(file->position() - start, file->position(), false, end);
        return true;
    };

    ChunkHeader header = readChunkHeader(connection);
    if (header.chunkState == kChunkCancelled) {
        return Result::Stopped;
    }
    const ChunkHeader first = header;
    const int32_t count = first.chunkCount;
    // Compared with itself, the first header can only fail on its index, which is 1 for a full
    // chunk or 0 when there is just a tail.
    requireInSequence(header, first, count > 0 ? 1 : 0);
    startTime_ = clock_.now();
    chunk_.resize(static_cast<size_t>(chunkSize_));
    for (int32_t i = 0; i < count; ++i) {
        connection.readExact(chunk_.data(), chunk_.size());
        uint16_t reply = kReplyGoOn;
        if (file) {
            // The chunk is written before the cancel is looked at, so data that has already
            // arrived is kept even when the reply is a stop.
            reply = keep(chunk_.size(), false) && !cancelled() ? kReplyGoOn : kReplyStop;
        } else if (!dropping) {
            reply = kReplyStop;
        }
        connection.write(encodeChunkReply(reply));
        if (reply == kReplyStop) {
            return Result::Stopped;
        }
        header = readChunkHeader(connection);
        if (header.chunkState == kChunkCancelled) {
            return Result::Stopped;
        }
        // With a count of 3, the headers due after the three chunks have the indexes 2, 3 and 0.
        requireInSequence(header, first, i + 2 <= count ? i + 2 : 0);
    }
    if (header.tailSize > 0) {
        connection.readExact(chunk_.data(), static_cast<size_t>(header.tailSize));
        if (file) {
            keep(static_cast<size_t>(header.tailSize), true);
        }
    }
    return file || dropping ? Result::Done : Result::NotStored;
}

}  // namespace rurovaz::tobrel
