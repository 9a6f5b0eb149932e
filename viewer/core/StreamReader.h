#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "viewer/core/ByteStream.h"

namespace rurovaz {
class SealedCipher;
}

namespace rurovaz::viewer {

// Typed reads from the agent's byte stream. Numbers are big-endian unless the
// name says LE.
class StreamReader {
public:
    // Sealed records announcing more than this are read and dropped, never stored.
    static constexpr size_t kMaxSealedCapacity = 1 << 20;

    explicit StreamReader(ByteStream& stream) : stream_(stream) {}

    uint8_t u8();
    uint16_t u16();
    uint32_t u32();
    uint32_t u32le();
    void read(std::span<uint8_t> buffer) { stream_.receiveExactly(buffer); }
    std::vector<uint8_t> bytes(size_t count);
    // Reads and drops `count` bytes in small portions, so a huge count never allocates.
    void skip(uint64_t count);

    // One sealed record unsealed into a zeroed buffer of `capacity` bytes. A
    // length word below 12 ends the session; any other unseal failure leaves the
    // buffer zero and the session goes on.
    std::vector<uint8_t> sealed(SealedCipher& cipher, size_t capacity);

private:
    ByteStream& stream_;
};

// UTF-16LE bytes up to the first zero unit, as UTF-8; text that does not
// convert is logged and becomes empty.
std::string utf16Text(const std::vector<uint8_t>& bytes);
// 8-bit bytes up to the first zero byte.
std::string zeroEndedText(const std::vector<uint8_t>& bytes);

}  // namespace rurovaz::viewer
