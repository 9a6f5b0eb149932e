#pragma once

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <span>
#include <vector>

#include "common/core/Exception.h"
#include "viewer/core/ByteStream.h"

namespace rurovaz::viewer::test {

// The agent's side of a session without a socket: reads come from bytes the
// test gave; reading past them fails as a closed connection does. Every
// message the viewer sends is kept.
class ScriptedStream : public ByteStream {
public:
    void give(const std::vector<uint8_t>& bytes) {
        std::lock_guard<std::mutex> guard(mutex_);
        input_.insert(input_.end(), bytes.begin(), bytes.end());
    }

    void sendAll(std::span<const uint8_t> bytes) override {
        {
            std::lock_guard<std::mutex> guard(mutex_);
            sent_.insert(sent_.end(), bytes.begin(), bytes.end());
        }
        changed_.notify_all();
    }

    void receiveExactly(std::span<uint8_t> buffer) override {
        std::lock_guard<std::mutex> guard(mutex_);
        if (input_.size() - position_ < buffer.size()) {
            position_ = input_.size();
            throw SystemError("recv error = 0", ECONNRESET);
        }
        std::memcpy(buffer.data(), input_.data() + position_, buffer.size());
        position_ += buffer.size();
    }

    // Everything sent so far, and forgets it.
    std::vector<uint8_t> takeSent() {
        std::lock_guard<std::mutex> guard(mutex_);
        std::vector<uint8_t> sent;
        sent.swap(sent_);
        return sent;
    }

    size_t unread() const {
        std::lock_guard<std::mutex> guard(mutex_);
        return input_.size() - position_;
    }

    // Bounded wait until at least `count` bytes were sent and not yet taken.
    bool awaitSent(size_t count, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, limit, [&] { return sent_.size() >= count; });
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<uint8_t> input_;
    size_t position_ = 0;
    std::vector<uint8_t> sent_;
};

// Little helpers for writing expected and agent bytes by hand.
struct Bytes {
    std::vector<uint8_t> data;

    Bytes& u8(uint8_t v) {
        data.push_back(v);
        return *this;
    }
    Bytes& u16(uint16_t v) { return u8(static_cast<uint8_t>(v >> 8)).u8(static_cast<uint8_t>(v)); }
    Bytes& u32(uint32_t v) { return u16(static_cast<uint16_t>(v >> 16)).u16(static_cast<uint16_t>(v)); }
    Bytes& u32le(uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            u8(static_cast<uint8_t>(v >> (8 * i)));
        }
        return *this;
    }
    Bytes& text(std::string_view s) {
        data.insert(data.end(), s.begin(), s.end());
        return *this;
    }
    Bytes& zeros(size_t n) {
        data.insert(data.end(), n, 0);
        return *this;
    }
    Bytes& raw(const std::vector<uint8_t>& more) {
        data.insert(data.end(), more.begin(), more.end());
        return *this;
    }
};

}  // namespace rurovaz::viewer::test
