#pragma once

#include <memory>

#include "platform/keyboard/KeyCharacters.h"

namespace rurovaz::platform {

// The operator's keyboard on the X server: lock keys from the server's indicators, synthetic key events
// through the XTEST extension.
class XLocalKeyboard : public LocalKeyboard {
public:
    // Throws KeyboardError without a display or without XTEST.
    XLocalKeyboard();
    ~XLocalKeyboard() override;

    bool capsLockOn() override;
    bool scrollLockOn() override;
    void synthesize(uint8_t virtualKey, bool down) override;

private:
    struct Connection;
    bool indicatorOn(const char* name);

    std::unique_ptr<Connection> connection_;
};

// A keyboard with every lock off that ignores synthetic events: for a viewer with no X display.
class DetachedLocalKeyboard : public LocalKeyboard {
public:
    bool capsLockOn() override { return false; }
    bool scrollLockOn() override { return false; }
    void synthesize(uint8_t, bool) override {}
};

}  // namespace rurovaz::platform
