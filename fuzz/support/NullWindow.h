#pragma once

#include <cstdint>

#include "common/core/WindowSink.h"

namespace rurovaz::fuzz {

// A window that takes every message and answers 0: the harnesses check the
// parsers, not what a window would show.
class NullWindow final : public WindowSink {
public:
    void post(WindowMessage) override {}
    int64_t send(WindowMessage) override { return 0; }
};

}  // namespace rurovaz::fuzz
