#pragma once

#include <cstdint>

#include "common/settings/ServiceSettings.h"

namespace rurovaz {

// Three 32-bit words; its value is the current state. One step:
// u = (addend + NOT state) * multiplier mod 2^32, state = u XOR (u >> 16).
class SmallGenerator {
public:
    SmallGenerator() = default;
    explicit SmallGenerator(const GeneratorConstants& constants)
        : state_(constants.state), addend_(constants.addend), multiplier_(constants.multiplier) {}

    uint32_t value() const { return state_; }
    void setState(uint32_t state) { state_ = state; }

    void step() {
        const uint32_t u = (addend_ + ~state_) * multiplier_;
        state_ = u ^ (u >> 16);
    }

private:
    uint32_t state_ = 0;
    uint32_t addend_ = 0;
    uint32_t multiplier_ = 0;
};

}  // namespace rurovaz
