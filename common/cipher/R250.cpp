#include "common/cipher/R250.h"

namespace rurovaz {

namespace {

// One register step: rotate right by one bit, then bit 0 becomes the parity
// of bits 0, 1, 2, 3, 5 and 7 of the value before the step.
uint32_t shiftRegisterStep(uint32_t value) {
    const uint32_t taps = value & 0xAFu;
    const uint32_t parity = static_cast<uint32_t>(__builtin_parity(taps));
    const uint32_t rotated = (value >> 1) | (value << 31);
    return (rotated & ~1u) | parity;
}

}  // namespace

R250::R250(uint32_t seed) {
    uint32_t reg = seed;
    for (size_t word = kWords; word-- > 0;) {
        for (int step = 0; step < 32; ++step) {
            reg = shiftRegisterStep(reg);
        }
        words_[word] = reg;
    }
    // A staircase of leading bits keeps the 32 chosen words linearly independent.
    for (uint32_t k = 0; k < 32; ++k) {
        const uint32_t bit = 0x80000000u >> k;
        uint32_t& word = words_[3 + 7 * k];
        word = (word | bit) & (bit | (bit - 1));
    }
}

uint32_t R250::next() {
    const uint32_t value = words_[i_] ^ words_[j_];
    words_[i_] = value;
    i_ = (i_ + 1) % kWords;
    j_ = (j_ + 1) % kWords;
    return value;
}

}  // namespace rurovaz
