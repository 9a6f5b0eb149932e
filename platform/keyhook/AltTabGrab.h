#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "common/core/Exception.h"
#include "common/core/Thread.h"

namespace rurovaz::platform {

// Alt+Tab could not be taken: no X display, or another program holds that key already.
class KeyHookError : public Exception {
public:
    using Exception::Exception;
};

// Takes Alt+Tab away from the local desktop for as long as it lives: grabs the key on the X display's root
// window (with and without Caps Lock and Num Lock) and, from the first Alt+Tab until Alt is released, the whole
// keyboard, so that the switch never reaches the local window manager. Each step is reported from a thread of
// its own as one of the commands of common/contracts/AltTabCommands.h.
class AltTabGrab : private Thread {
public:
    using Report = std::function<void(uint32_t command)>;

    // `window`: a window of the display (DISPLAY) whose screen to grab on; 0 for the default screen.
    // Throws KeyHookError.
    AltTabGrab(uint32_t window, Report report);
    // Ungrabs and stops the thread.
    ~AltTabGrab() override;

private:
    struct Connection;

    void run() override;
    void onStop() override;
    void handle(uint8_t type, uint8_t keycode);

    std::unique_ptr<Connection> connection_;
    Report report_;
    bool switching_ = false;  // between Alt+Tab pressed and Alt released; only the thread touches it
};

}  // namespace rurovaz::platform
