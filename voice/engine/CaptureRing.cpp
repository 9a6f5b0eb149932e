/*
 * Passes packets from one producer to one consumer through two indexes, each written by one side
 * only. Equal indexes mean empty.
 */
#include "voice/engine/CaptureRing.h"

#include <algorithm>
#include <cstring>

#include "common/core/StringStorage.h"

namespace rurovaz::ambrix {

CaptureRing::CaptureRing(LogLine log)
    : log_(std::move(log)), data_(static_cast<size_t>(kSlots) * kSlotBytes), lengths_(kSlots, 0) {}

void CaptureRing::store(const uint8_t* packet, int32_t length) {
    const int slot = now_.load(std::memory_order_relaxed);
    lengths_[slot] = length;
    if (length > 0) {
        // An oversized packet is cut to the slot but keeps its full length: 6,000 is stored as
        // 6,000, so getBuffer() refuses it.
        std::memcpy(&data_[slot * kSlotBytes], packet, std::min<size_t>(static_cast<size_t>(length), kSlotBytes));
    }
    // Release pairs with the acquire in getBuffer(), making length and bytes visible before the
    // index.
    now_.store(next(slot), std::memory_order_release);
}

bool CaptureRing::getBuffer(std::vector<uint8_t>& bytes) {
    const int slot = get_.load(std::memory_order_relaxed);
    const int now = now_.load(std::memory_order_acquire);
    if (slot == now) {
        return false;
    }
    const int32_t length = lengths_[slot];
    // Advancing before the check keeps a bad slot from being met again.
    get_.store(next(slot), std::memory_order_release);
    if (length < 0 || static_cast<size_t>(length) > kSlotBytes) {
        log_(StringStorage::format("UnderVista GetBuffer Exception : invalid packet length %d", length).str());
        log_(StringStorage::format("UGE : %d,%d,%d", slot, now, length).str());
        return false;
    }
    const uint8_t* begin = &data_[slot * kSlotBytes];
    bytes.assign(begin, begin + length);
    return true;
}

}  // namespace rurovaz::ambrix
