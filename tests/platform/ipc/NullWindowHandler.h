#pragma once

#include "platform/ipc/WindowEndpoint.h"

namespace rurovaz::test {

// A window that takes every request and does nothing with it.
class NullWindowHandler : public platform::WindowHandler {
public:
    void onCommand(uint32_t) override {}
    void onUserMessage(uint32_t, int64_t) override {}
    int64_t onCopyData(uint32_t, std::span<const uint8_t>) override { return 0; }
    void onBringToFront() override {}
    void onClose() override {}
};

}  // namespace rurovaz::test
