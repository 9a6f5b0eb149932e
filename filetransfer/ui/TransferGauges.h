#pragma once

#include <cstdint>
#include <string>

#include "filetransfer/engine/WindowMessages.h"

namespace rurovaz::tobrel {

// What the transfer display shows, computed from the engine's progress
// records. A gauge's range is an int: a total (or a file) beyond 2^31 - 1 bytes
// is counted in KB.
struct TransferDisplay {
    int totalMaximum = 0;
    int totalPosition = 0;
    int fileMaximum = 0;
    int filePosition = 0;
    std::string fileName;
    std::string fileCount;  // "3/10"
    std::string size;       // "1.50 MB/10.00 MB"
    std::string speed;      // "512.00 KB/s" or "1.50 MB/s"
};

class TransferGauges {
public:
    const TransferDisplay& display() const { return display_; }
    void reset();

    void onName(const std::string& path);
    void onNewFile(const ProgressRecord& record);
    void onFileSize(const ProgressRecord& record);
    // `record.total` is the file's size, `record.size` the bytes of it done.
    void onBytes(const ProgressRecord& record);

    bool totalInKb() const { return totalInKb_; }
    bool fileInKb() const { return fileInKb_; }

private:
    void setFileMaximum(int64_t size);

    TransferDisplay display_;
    bool fileInKb_ = false;   // FMaxInt
    bool totalInKb_ = false;  // FTotalMax
    int totalAtFileStart_ = 0;
    int64_t totalBytes_ = 0;
    int64_t completedBytes_ = 0;
};

// "0.00 MB/s" (KB/s / 1024) above 1024 KB/s, else "0.00 KB/s".
std::string speedText(double kilobytesPerSecond);

}  // namespace rurovaz::tobrel
