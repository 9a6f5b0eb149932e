/*
 * Makes and removes a private temporary folder per object, and reads or fills files for tests with
 * plain streams.
 */
#include "tests/support/TempDir.h"

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>

namespace rurovaz::test {

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "rurovaz-test-XXXXXX").string();
    // mkdtemp creates the folder and writes its unique name over the X's in place, so `pattern`
    // then holds the real path.
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed for " + pattern);
    }
    path_ = pattern;
}

TempDir::~TempDir() {
    // With an error code remove_all does not throw on a file system error, which in a destructor
    // would end the program.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string fileContents(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void writeRandomFile(const std::filesystem::path& path, size_t size, unsigned seed) {
    std::filesystem::create_directories(path.parent_path());
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& byte : bytes) {
        byte = static_cast<char>(random());
    }
    std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace rurovaz::test
