// The Alt+Tab capture library the viewer loads by name ("libTavrilet.so" beside it). While installed, the
// operator's Alt+Tab on the view's X display goes to this process's frame window as commands 2036 to 2039
// instead of to the local desktop.
#include <unistd.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "common/contracts/WindowNames.h"
#include "common/core/Log.h"
#include "platform/ipc/IpcError.h"
#include "platform/ipc/WindowTarget.h"
#include "platform/keyhook/AltTabGrab.h"

namespace {

using rurovaz::Log;
namespace platform = rurovaz::platform;

std::mutex hookLock;
std::unique_ptr<platform::AltTabGrab> hook;

// This process's frame window: the hook belongs to the viewer that loaded it.
std::optional<platform::WindowInfo> ownFrameWindow() {
    for (const platform::WindowInfo& window : platform::enumerateWindows()) {
        if (window.className == rurovaz::window_name::kViewerClass && window.pid == getpid()) {
            return window;
        }
    }
    return std::nullopt;
}

}  // namespace

extern "C" {

// `viewWindow`: the X window of the view (0: the display's default screen). 1 when the hook is in place.
__attribute__((visibility("default"))) int InstallKeyboardHook(uintptr_t viewWindow) {
    const std::lock_guard guard(hookLock);
    if (hook) {
        return 1;
    }
    try {
        const std::optional<platform::WindowInfo> frame = ownFrameWindow();
        if (!frame) {
            Log::write("Alt+Tab hook: this process has no %s window to report to", rurovaz::window_name::kViewerClass);
            return 0;
        }
        auto target = std::make_shared<platform::WindowTarget>(*frame);
        hook = std::make_unique<platform::AltTabGrab>(static_cast<uint32_t>(viewWindow), [target](uint32_t command) {
            try {
                target->command(command, platform::Delivery::Post);
            } catch (const platform::IpcError& error) {
                Log::write("Alt+Tab hook: command %u not delivered: %s", command, error.what());
            }
        });
        return 1;
    } catch (const rurovaz::Exception& error) {
        Log::write("Alt+Tab hook not installed: %s", error.what());
        return 0;
    }
}

__attribute__((visibility("default"))) void UninstallKeyboardHook() {
    const std::lock_guard guard(hookLock);
    hook.reset();
}

}  // extern "C"
