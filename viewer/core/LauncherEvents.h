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

// A session without a launcher (a standard session, a tool, a fuzz harness): its codes go nowhere.
class NoLauncher final : public LauncherEvents {
public:
    void notify(uint32_t) override {}
};

}  // namespace rurovaz::viewer
