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

// A fresh folder under the temporary folder for one benchmark, removed afterwards.
class ScratchFolder {
public:
    explicit ScratchFolder(const char* prefix) {
        std::string pattern = (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
        path_ = ::mkdtemp(pattern.data());
    }
    ~ScratchFolder() { std::filesystem::remove_all(path_); }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// `size` bytes of a pattern that does not compress to nothing; its folders are made.
inline void writePatternFile(const std::filesystem::path& path, size_t size) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    std::string block(1 << 20, '\0');
    for (size_t i = 0; i < block.size(); ++i) {
        block[i] = static_cast<char>(i * 2654435761u >> 13);
    }
    for (size_t done = 0; done < size; done += block.size()) {
        out.write(block.data(), static_cast<std::streamsize>(std::min(block.size(), size - done)));
    }
}

}  // namespace rurovaz::bench
