#include "platform/files/BufferedFileWriter.h"

#include <utility>

#include "common/core/Log.h"

namespace rurovaz::platform {

BufferedFileWriter::BufferedFileWriter(LocalFile file, size_t capacity) : file_(std::move(file)), capacity_(capacity) {
    held_.reserve(capacity_);
}

BufferedFileWriter::~BufferedFileWriter() {
    try {
        flush();
    } catch (const FileError& e) {
        Log::write("%s", e.what());
    }
}

void BufferedFileWriter::write(const void* data, size_t size) {
    if (held_.size() + size > capacity_) {
        flush();
    }
    if (size >= capacity_) {
        file_.writeAll(data, size);  // nothing gained by copying it first
        return;
    }
    const auto* bytes = static_cast<const uint8_t*>(data);
    held_.insert(held_.end(), bytes, bytes + size);
}

void BufferedFileWriter::flush() {
    if (held_.empty()) {
        return;
    }
    try {
        file_.writeAll(held_.data(), held_.size());
    } catch (const FileError&) {
        held_.clear();  // reported once here, not again by the destructor
        throw;
    }
    held_.clear();
}

}  // namespace rurovaz::platform
