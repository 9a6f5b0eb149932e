#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace rurovaz {

// MD5 through OpenSSL, and the 32-bit digest word that sealed records and the
// seed header carry.
class Md5Digest {
public:
    using Bytes = std::array<uint8_t, 16>;

    static Bytes compute(std::span<const uint8_t> data);

    // The digest's four little-endian 32-bit words XORed together.
    static uint32_t word(std::span<const uint8_t> data);
};

}  // namespace rurovaz
