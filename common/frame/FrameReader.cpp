/*
 * Cuts a byte stream into frames: next() reads a four-byte length, then that many bytes, and gives
 * them to the codec. The read callback must fill the whole span or throw, since next() takes no
 * count from it. BufferByteSource is such a callback over bytes in memory.
 */
#include "common/frame/FrameReader.h"

#include <algorithm>
#include <cstdint>

namespace rurovaz {

FrameReader::FrameReader(FrameCodec codec, ReadExactly read) : codec_(std::move(codec)), read_(std::move(read)) {}

Frame FrameReader::next() {
    int32_t length = 0;
    // Lengths of zero or less are skipped: FF FF FF FF reads as -1, and the next four bytes are
    // then taken as a length.
    while (length < 1) {
        unsigned char bytes[4];
        read_(std::span<char>(reinterpret_cast<char*>(bytes), sizeof bytes));
        const uint32_t raw = static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
                             static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
        length = static_cast<int32_t>(raw);
    }
    // Checked before the resize, so a wrong length cannot make the buffer grow past 4096 bytes.
    if (static_cast<size_t>(length) > kMaxFramePayload) {
        throw FrameError("announced frame length " + std::to_string(length) + " exceeds " +
                         std::to_string(kMaxFramePayload) + " bytes");
    }
    payload_.resize(static_cast<size_t>(length));
    read_(std::span<char>(payload_));
    return codec_.decode(payload_);
}

void BufferByteSource::operator()(std::span<char> out) {
    // Checked before copying, so a failed read consumes nothing.
    if (out.size() > rest_.size()) {
        throw FrameTruncatedError("stream ended with " + std::to_string(rest_.size()) + " of " +
                                  std::to_string(out.size()) + " wanted bytes");
    }
    std::copy_n(rest_.data(), out.size(), out.data());
    rest_.remove_prefix(out.size());
}

}  // namespace rurovaz
