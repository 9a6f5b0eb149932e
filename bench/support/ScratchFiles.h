#pragma once

#include <stdlib.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

// The files the transfer benchmarks move: a scratch folder and a file of a repeatable pattern.
namespace rurovaz::bench {

// RUROVAZ_BENCH_BYTES when set, else `fallback`.
inline size_t benchBytes(size_t fallback) {
    const char* text = std::getenv("RUROVAZ_BENCH_BYTES");
    return text != nullptr ? std::strtoull(text, nullptr, 10) : fallback;
}

// A fresh folder under the system's temporary folder, named from `prefix`, removed with its contents.
class ScratchFolder {
public:
    explicit ScratchFolder(const std::string& prefix) {
        std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
        path_ = ::mkdtemp(pattern.data());
    }
    ~ScratchFolder() { std::filesystem::remove_all(path_); }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// A file (and its folders) of `size` bytes of a pattern that depends on `seed` and does not compress to nothing,
// written a MiB at a time.
inline void writePatternFile(const std::filesystem::path& path, size_t size, unsigned seed = 0) {
    std::filesystem::create_directories(path.parent_path());
    std::string block(1 << 20, '\0');
    for (size_t i = 0; i < block.size(); ++i) {
        block[i] = static_cast<char>((i + seed) * 2654435761u >> 13);
    }
    std::ofstream out(path, std::ios::binary);
    for (size_t done = 0; done < size; done += block.size()) {
        out.write(block.data(), static_cast<std::streamsize>(std::min(block.size(), size - done)));
    }
}

}  // namespace rurovaz::bench
