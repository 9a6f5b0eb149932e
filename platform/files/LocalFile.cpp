#include "platform/files/LocalFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace rurovaz::platform {

namespace {

int openFlags(LocalFile::Access access) {
    switch (access) {
        case LocalFile::Access::Read:
            return O_RDONLY;
        case LocalFile::Access::Replace:
            return O_WRONLY | O_CREAT | O_TRUNC;
        case LocalFile::Access::Append:
            return O_RDWR | O_CREAT;
    }
    return O_RDONLY;
}

}  // namespace

LocalFile::LocalFile(const std::filesystem::path& path, Access access) : path_(path) {
    fd_ = ::open(path.c_str(), openFlags(access) | O_CLOEXEC, 0666);
    if (fd_ < 0) {
        const int error = errno;
        throw FileError("cannot open " + path.string() + ": " + std::strerror(error), error);
    }
    if (access == Access::Append) {
        seekToEnd();
    }
}

LocalFile::LocalFile(LocalFile&& other) noexcept
    : path_(std::move(other.path_)), fd_(std::exchange(other.fd_, -1)), position_(other.position_) {}

LocalFile::~LocalFile() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

int64_t LocalFile::size() const {
    struct stat info {};
    if (::fstat(fd_, &info) != 0) {
        const int error = errno;
        throw FileError("cannot read the size of " + path_.string() + ": " + std::strerror(error), error);
    }
    return info.st_size;
}

bool LocalFile::seek(int64_t offset) {
    const off_t reached = ::lseek(fd_, offset, SEEK_SET);
    if (reached < 0) {
        return false;
    }
    position_ = reached;
    return true;
}

void LocalFile::seekToEnd() {
    const off_t reached = ::lseek(fd_, 0, SEEK_END);
    if (reached < 0) {
        const int error = errno;
        throw FileError("cannot seek in " + path_.string() + ": " + std::strerror(error), error);
    }
    position_ = reached;
}

void LocalFile::readExactly(void* buffer, size_t size) {
    auto* out = static_cast<uint8_t*>(buffer);
    while (size > 0) {
        const ssize_t got = ::read(fd_, out, size);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            const int error = got < 0 ? errno : EIO;
            throw FileError("cannot read " + path_.string() + ": " +
                                (got < 0 ? std::strerror(error) : std::string("the file ended early")),
                            error);
        }
        out += got;
        size -= static_cast<size_t>(got);
        position_ += got;
    }
}

void LocalFile::writeAll(const void* data, size_t size) {
    const auto* in = static_cast<const uint8_t*>(data);
    while (size > 0) {
        const ssize_t done = ::write(fd_, in, size);
        if (done < 0 && errno == EINTR) {
            continue;
        }
        if (done <= 0) {
            const int error = done < 0 ? errno : EIO;
            throw FileError("cannot write " + path_.string() + ": " + std::strerror(error), error);
        }
        in += done;
        size -= static_cast<size_t>(done);
        position_ += done;
    }
}

}  // namespace rurovaz::platform
