/*
 * Gives the cipher tests fixed constants, seeds and byte helpers, so that what the cipher writes
 * can be compared byte for byte with precomputed records.
 */
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "common/cipher/SealedCipher.h"
#include "common/settings/ServiceSettings.h"

namespace rurovaz::test {

// The constants the expected bytes of make_expected_bytes.py were worked out with.
inline CipherConstants cipherTestConstants() {
    CipherConstants constants;
    constants.key = "qUvkrw%pzTeLmy!j%xc7";
    constants.length = {0xE0210FD8, 0xED95FE74, 0x6363F965};
    constants.check = {0x0C86E6E0, 0x5CB7BDB9, 0x778B3DF5};
    constants.padding = {0x4C698F8E, 0x95E713D4, 0x7542C26F};
    constants.stream = {0xC234B16E, 0x29504E08, 0x315CBA27};
    constants.paddingSeed = 0x025A7FCF;
    return constants;
}

// The padding seed gives the first record under these seeds (0x99AABBCC + 1) & 7 = 5 padding
// bytes.
inline constexpr CipherSeeds kTestSeeds{0x11223344, 0x55667788, 0x99AABBCC, 0xDDEEFF00, 0x0BADF00D};

// The span only borrows the bytes, so the text must outlive it.
inline std::span<const uint8_t> bytesOf(std::string_view text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// Low byte first: 29 becomes 1d 00 00 00, as at the start of a seed header.
inline std::vector<uint8_t> le32(uint32_t value) {
    return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value >> 16),
            static_cast<uint8_t>(value >> 24)};
}

}  // namespace rurovaz::test
