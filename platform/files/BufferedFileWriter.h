#pragma once

#include <cstddef>
#include <vector>

#include "platform/files/LocalFile.h"

namespace rurovaz::platform {

// Writes a file in large pieces: what is given is gathered in memory and written once `capacity` bytes are held,
// so a run of small writes (a download's chunks) costs one system call per piece. flush() writes what is held; the
// destructor does too, logging a failure it cannot throw.
class BufferedFileWriter {
public:
    static constexpr size_t kDefaultCapacity = 256 * 1024;

    explicit BufferedFileWriter(LocalFile file, size_t capacity = kDefaultCapacity);
    ~BufferedFileWriter();
    BufferedFileWriter(const BufferedFileWriter&) = delete;
    BufferedFileWriter& operator=(const BufferedFileWriter&) = delete;

    // FileError when a piece cannot be written; what was held, and `data`, are then dropped.
    void write(const void* data, size_t size);
    void flush();
    // Bytes given so far, written or held.
    int64_t size() const { return file_.position() + static_cast<int64_t>(held_.size()); }

private:
    LocalFile file_;
    const size_t capacity_;
    std::vector<uint8_t> held_;
};

}  // namespace rurovaz::platform
