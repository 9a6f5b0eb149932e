#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "common/core/Exception.h"
#include "viewer/core/ByteStream.h"

namespace rurovaz::fuzz {

// The viewer harnesses' framebuffer limit: decoding is the same at any size,
// and a desktop of up to 8192 x 8192 would be allocated and cleared per input.
inline constexpr size_t kPixelBudget = 256 * 256;

// The agent's side of the connection: the fuzz input, then a closed socket.
// What the viewer sends is dropped.
class InputStream final : public viewer::ByteStream {
public:
    explicit InputStream(std::span<const uint8_t> input) : input_(input) {}

    void sendAll(std::span<const uint8_t>) override {}
    void receiveExactly(std::span<uint8_t> buffer) override {
        if (input_.size() < buffer.size()) {
            throw SystemError("recv error = 0", 0);
        }
        // std::copy, not memcpy: either span may be empty with no storage behind it.
        std::copy_n(input_.begin(), buffer.size(), buffer.begin());
        input_ = input_.subspan(buffer.size());
    }

private:
    std::span<const uint8_t> input_;
};

}  // namespace rurovaz::fuzz
