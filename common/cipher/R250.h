#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace rurovaz {

// The R250 shift-register generator (250 words, lag 103), filled from a
// 32-bit seed by a 32-bit feedback shift register.
class R250 {
public:
    static constexpr size_t kWords = 250;
    static constexpr size_t kLag = 103;

    explicit R250(uint32_t seed);

    // word[i] ^= word[j]; returns it; both indices advance modulo 250.
    uint32_t next();

    // The filled table, before any output; for tests.
    const std::array<uint32_t, kWords>& words() const { return words_; }

private:
    std::array<uint32_t, kWords> words_;
    size_t i_ = 0;
    size_t j_ = kLag;
};

}  // namespace rurovaz
