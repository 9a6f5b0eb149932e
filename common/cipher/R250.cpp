#include "common/cipher/R250.h"

#include <bit>

namespace rurovaz {

namespace {

// One register step: rotate right by one bit, then bit 0 becomes the parity
// of bits 0, 1, 2, 3, 5 and 7 of the value before the step.
constexpr uint32_t shiftRegisterStep(uint32_t value) {
    const uint32_t taps = value & 0xAFu;
    const auto parity = static_cast<uint32_t>(std::popcount(taps) & 1);
    const uint32_t rotated = (value >> 1) | (value << 31);
    return (rotated & ~1u) | parity;
}

// The step is linear over GF(2) (a rotation, a mask and a parity), so 32 steps
// of a register are the XOR of 32 steps of each of its bytes alone: four table
// look-ups per word instead of 32 steps, for each of the 250 words of a fill.
using ByteSteps = std::array<std::array<uint32_t, 256>, 4>;

constexpr ByteSteps thirtyTwoStepsOfEachByte() {
    ByteSteps tables{};
    for (uint32_t lane = 0; lane < 4; ++lane) {
        for (uint32_t byte = 0; byte < 256; ++byte) {
            uint32_t reg = byte << (8 * lane);
            for (int step = 0; step < 32; ++step) {
                reg = shiftRegisterStep(reg);
            }
            tables[lane][byte] = reg;
        }
    }
    return tables;
}

constexpr ByteSteps kThirtyTwoSteps = thirtyTwoStepsOfEachByte();

uint32_t thirtyTwoSteps(uint32_t reg) {
    return kThirtyTwoSteps[0][reg & 0xFFu] ^ kThirtyTwoSteps[1][(reg >> 8) & 0xFFu] ^
           kThirtyTwoSteps[2][(reg >> 16) & 0xFFu] ^ kThirtyTwoSteps[3][reg >> 24];
}

}  // namespace

R250::R250(uint32_t seed) {
    uint32_t reg = seed;
    for (size_t word = kWords; word-- > 0;) {
        reg = thirtyTwoSteps(reg);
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
