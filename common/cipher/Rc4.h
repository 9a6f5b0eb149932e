#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace rurovaz {

// RC4's key schedule and output function. The schedule is run once per key;
// each generator works on its own copy of the scheduled permutation, so many
// generators can start from one key without scheduling it again.
class Rc4 {
public:
    using Permutation = std::array<uint8_t, 256>;

    // The key schedule over a key of 1 to 256 bytes (byte i mod key length feeds step i).
    static Permutation schedule(std::span<const uint8_t> key);

    // Starts the output at i = j = 0 over a copy of `permutation`.
    explicit Rc4(const Permutation& permutation) : s_(permutation) {}

    // Advances i and j, swaps, and returns the next output byte.
    uint8_t next() {
        ++i_;
        j_ = static_cast<uint8_t>(j_ + s_[i_]);
        const uint8_t si = s_[i_];
        s_[i_] = s_[j_];
        s_[j_] = si;
        return s_[static_cast<uint8_t>(s_[i_] + s_[j_])];
    }

private:
    Permutation s_;
    uint8_t i_ = 0;
    uint8_t j_ = 0;
};

}  // namespace rurovaz
