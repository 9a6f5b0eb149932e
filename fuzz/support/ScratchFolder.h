#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace rurovaz::fuzz {

// A folder of this fuzz process's own, for parsers that read their input from
// a file. In memory (/dev/shm) where there is such a place: on a disk file
// system a file truncated and written again per input is written out to the
// disk at once (and an INI file is synced), which makes a target twenty times
// slower. Removed when the process ends normally.
class ScratchFolder {
public:
    explicit ScratchFolder(const std::string& target) : path_(base() / (target + "_" + std::to_string(::getpid()))) {
        std::filesystem::create_directories(path_);
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

    // The bytes as the whole file at `relative`, its folders made; its full path.
    std::filesystem::path write(const std::filesystem::path& relative, const uint8_t* data, size_t size) const {
        const std::filesystem::path file = path_ / relative;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        return file;
    }

private:
    static std::filesystem::path base() {
        std::error_code error;
        const std::filesystem::path memory = "/dev/shm";
        return std::filesystem::is_directory(memory, error) ? memory : std::filesystem::temp_directory_path();
    }

    std::filesystem::path path_;
};

}  // namespace rurovaz::fuzz
