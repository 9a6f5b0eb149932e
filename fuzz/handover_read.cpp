// Hand-over files as a viewer reads them. The first byte picks the form: raw
// bytes (the seed header is almost always refused), or a sound header built
// from the next 20 bytes followed by the rest, so the record is read under
// the header's seeds.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "common/cipher/HandOverFile.h"
#include "tests/common/cipher/CipherTestData.h"

using rurovaz::HandOverFile;

namespace {

std::vector<uint8_t> withSoundHeader(const rurovaz::CipherConstants& constants, std::span<const uint8_t> input) {
    uint32_t words[5] = {};
    const size_t seedBytes = std::min(input.size(), sizeof(words));
    std::memcpy(words, input.data(), seedBytes);
    const rurovaz::CipherSeeds seeds{words[0], words[1], words[2], words[3], words[4]};
    const rurovaz::SealedCipher::SeedHeader header = rurovaz::SealedCipher(constants).writeSeedHeader(seeds);
    std::vector<uint8_t> bytes(header.begin(), header.end());
    bytes.insert(bytes.end(), input.begin() + static_cast<ptrdiff_t>(seedBytes), input.end());
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const rurovaz::CipherConstants constants = rurovaz::test::cipherTestConstants();
    if (size == 0) {
        return 0;
    }
    const HandOverFile file("fuzz-input", constants);
    const std::span<const uint8_t> input(data + 1, size - 1);
    try {
        const std::string text =
            (data[0] & 1) != 0 ? file.decode(withSoundHeader(constants, input)) : file.decode(input);
        if (text.size() > HandOverFile::kArgumentCapacity) {
            __builtin_trap();
        }
    } catch (const rurovaz::HandOverFileError&) {
        // Refusing a bad file is the expected outcome for most inputs.
    }
    return 0;
}
