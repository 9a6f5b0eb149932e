#pragma once

#include <cstdint>

#include "common/contracts/LauncherEventCodes.h"

namespace rurovaz::viewer {

// Where the viewer sends its launcher event codes.
class LauncherEvents {
public:
    virtual ~LauncherEvents() = default;
    // Sends the code and waits until the launcher's window has handled it.
    virtual void notify(uint32_t code) = 0;
};

}  // namespace rurovaz::viewer
