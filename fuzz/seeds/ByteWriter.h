/*
 * Appends numbers, byte runs and text to one growing byte vector; the appending calls return the
 * writer, so a whole message is written as one chain that ends in bytes().
 */
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace rurovaz::fuzz {

using Bytes = std::vector<uint8_t>;

// Builds a seed field by field: RFB numbers big-endian, the others little-endian.
class ByteWriter {
public:
    ByteWriter& u8(uint8_t value) {
        bytes_.push_back(value);
        return *this;
    }
    ByteWriter& u16(uint16_t value) {
        bytes_.push_back(static_cast<uint8_t>(value >> 8));
        bytes_.push_back(static_cast<uint8_t>(value));
        return *this;
    }
    ByteWriter& u32(uint32_t value) {
        // Shifts 24, 16, 8, 0 put the highest byte first: 0x01020304 becomes 01 02 03 04.
        for (int shift = 24; shift >= 0; shift -= 8) {
            bytes_.push_back(static_cast<uint8_t>(value >> shift));
        }
        return *this;
    }
    ByteWriter& u32le(uint32_t value) {
        for (int shift = 0; shift < 32; shift += 8) {
            bytes_.push_back(static_cast<uint8_t>(value >> shift));
        }
        return *this;
    }
    ByteWriter& raw(const Bytes& more) {
        bytes_.insert(bytes_.end(), more.begin(), more.end());
        return *this;
    }
    ByteWriter& text(std::string_view more) {
        bytes_.insert(bytes_.end(), more.begin(), more.end());
        return *this;
    }
    // Refers into the writer, so on a temporary it must be used or copied within the same
    // statement.
    const Bytes& bytes() const { return bytes_; }

private:
    Bytes bytes_;
};

}  // namespace rurovaz::fuzz
