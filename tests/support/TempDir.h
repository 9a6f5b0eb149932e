#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace rurovaz::test {

// A fresh folder under the system's temporary folder, removed with its contents.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// The whole of a file's bytes; empty when it cannot be read.
std::string fileContents(const std::filesystem::path& path);

// A file (and its folders) of `size` random bytes; the same seed gives the same bytes.
void writeRandomFile(const std::filesystem::path& path, size_t size, unsigned seed);

}  // namespace rurovaz::test
