/*
 * Keeps the transfer display up to date from progress records. onNewFile picks the units and notes
 * where the total gauge stands; onBytes then adds the current file's progress to that mark, so it
 * relies on onNewFile having come first.
 */
#include "filetransfer/ui/TransferGauges.h"

#include <cstdio>
#include <limits>

#include "filetransfer/engine/PeerPaths.h"

namespace rurovaz::tobrel {

namespace {

constexpr int64_t kIntMax = std::numeric_limits<int32_t>::max();

std::string twoDecimals(double value, const char* unit) {
    char text[64];
    std::snprintf(text, sizeof(text), "%.2f %s", value, unit);
    return text;
}

double megabytes(int64_t bytes) { return static_cast<double>(bytes) / (1024.0 * 1024.0); }

// The division drops the remainder: 3,000,000,000 bytes become 2,929,687 KB.
int gaugeValue(int64_t bytes, bool inKb) { return static_cast<int>(inKb ? bytes / 1024 : bytes); }

}  // namespace

std::string speedText(double kilobytesPerSecond) {
    // Exactly 1024 still reads "1024.00 KB/s"; 1536 reads "1.50 MB/s".
    if (kilobytesPerSecond > 1024) {
        return twoDecimals(kilobytesPerSecond / 1024.0, "MB/s");
    }
    return twoDecimals(kilobytesPerSecond, "KB/s");
}

// Needed between transfers, since the total position and completed bytes otherwise carry over.
void TransferGauges::reset() { *this = TransferGauges(); }

void TransferGauges::onName(const std::string& path) { display_.fileName = fileName(path); }

void TransferGauges::setFileMaximum(int64_t size) {
    fileInKb_ = size > kIntMax;
    display_.fileMaximum = gaugeValue(size, fileInKb_);
}

void TransferGauges::onNewFile(const ProgressRecord& record) {
    display_.fileCount = std::to_string(record.fileNumber) + "/" + std::to_string(record.fileCount);
    totalInKb_ = record.total > kIntMax;
    display_.totalMaximum = gaugeValue(record.total, totalInKb_);
    // In the gauge's unit, bytes or KB, unlike completedBytes_.
    totalAtFileStart_ = display_.totalPosition;
    totalBytes_ = record.total;
    setFileMaximum(record.size);
    display_.filePosition = 0;
}

void TransferGauges::onFileSize(const ProgressRecord& record) { setFileMaximum(record.size); }

void TransferGauges::onBytes(const ProgressRecord& record) {
    display_.totalPosition = totalAtFileStart_ + gaugeValue(record.size, totalInKb_);
    // Taken before the finished file is added below, which would count it twice. With 3 MB
    // completed and 2 MB of a 5 MB file done, the text is "5.00 MB/8.00 MB".
    const int64_t doneSoFar = completedBytes_ + record.size;
    if (record.size == record.total) {
        completedBytes_ += record.size;
    }
    display_.size = twoDecimals(megabytes(doneSoFar), "MB") + "/" + twoDecimals(megabytes(totalBytes_), "MB");
    display_.filePosition = gaugeValue(record.size, fileInKb_);
    display_.speed = speedText(record.averageSpeed);
}

}  // namespace rurovaz::tobrel
