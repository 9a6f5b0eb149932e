#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "common/core/Exception.h"

namespace rurovaz::platform {

// Opening, reading or writing a local file failed; the text names the file.
class FileError : public SystemError {
public:
    using SystemError::SystemError;
};

// One open local file for a transfer's data, closed when the object goes.
// Others may read and write the same file meanwhile.
class LocalFile {
public:
    enum class Access {
        Read,     // an existing file, from its start
        Replace,  // created, or emptied when it exists
        Append,   // created when missing, positioned at its end
    };

    // Throws FileError when the system refuses.
    LocalFile(const std::filesystem::path& path, Access access);
    ~LocalFile();
    LocalFile(LocalFile&& other) noexcept;
    LocalFile(const LocalFile&) = delete;
    LocalFile& operator=(const LocalFile&) = delete;
    LocalFile& operator=(LocalFile&&) = delete;

    int64_t size() const;
    int64_t position() const { return position_; }
    // Moves to `offset`; false (the position unchanged) when the system refuses it.
    bool seek(int64_t offset);
    void seekToEnd();

    // Exactly `size` bytes from the position on; FileError when the file ends first.
    void readExactly(void* buffer, size_t size);
    void writeAll(const void* data, size_t size);

private:
    std::filesystem::path path_;
    int fd_ = -1;
    int64_t position_ = 0;
};

}  // namespace rurovaz::platform
