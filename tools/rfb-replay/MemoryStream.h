/*
 * Feeds recorded bytes to code that expects a connection, moving one position from the first byte
 * to the last; the span is only a view, so the bytes must outlive the stream.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "common/core/Exception.h"
#include "viewer/core/ByteStream.h"

namespace rurovaz::replay {

// Recorded bytes as the connection; reading past the end throws.
class MemoryStream : public viewer::ByteStream {
public:
    explicit MemoryStream(std::span<const uint8_t> bytes) : bytes_(bytes) {}

    // A recording has no peer to answer, so what the reader's side sends is dropped.
    void sendAll(std::span<const uint8_t>) override {}
    void receiveExactly(std::span<uint8_t> buffer) override {
        if (bytes_.size() - position_ < buffer.size()) {
            // Makes atEnd() true, by which Replay::run knows a cut-off recording: with 3 bytes
            // left, a request for 4 copies nothing and uses up the 3.
            position_ = bytes_.size();
            throw Exception("end of the recorded stream");
        }
        std::memcpy(buffer.data(), bytes_.data() + position_, buffer.size());
        position_ += buffer.size();
    }

    size_t position() const { return position_; }
    bool atEnd() const { return position_ == bytes_.size(); }

private:
    std::span<const uint8_t> bytes_;
    size_t position_ = 0;
};

}  // namespace rurovaz::replay
