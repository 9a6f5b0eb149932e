#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace rurovaz::ambrix {

// Finished packets of one capture object: 513 slots of 5,120 bytes, all
// allocated up front. One producer stores, one consumer takes; the producer
// completes a slot before it advances, so no lock is needed. There is no
// overflow test: a producer 513 packets ahead overtakes the consumer and the
// unread packets are lost.
class CaptureRing {
public:
    static constexpr int kSlots = 513;
    static constexpr size_t kSlotBytes = 5120;
    using LogLine = std::function<void(const std::string&)>;

    // `log` receives the lines about a slot that cannot be handed out.
    explicit CaptureRing(LogLine log);

    // Stores one encode result: a packet of `length` bytes, or a negative error
    // code, which is kept as the slot's length and refused by getBuffer().
    void store(const uint8_t* packet, int32_t length);

    // Copies the next packet into `bytes` (exactly its length) and advances;
    // false when the ring is empty, or when the slot's length is no valid byte
    // count (then the slot is logged and skipped).
    bool getBuffer(std::vector<uint8_t>& bytes);

    int nowIndex() const { return now_.load(); }
    int getIndex() const { return get_.load(); }

private:
    static int next(int index) { return index == kSlots - 1 ? 0 : index + 1; }

    LogLine log_;
    std::vector<uint8_t> data_;
    std::vector<int32_t> lengths_;
    std::atomic<int> now_{0};
    std::atomic<int> get_{0};
};

}  // namespace rurovaz::ambrix
