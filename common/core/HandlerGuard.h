#pragma once

#include <exception>
#include <functional>
#include <string_view>
#include <utility>

#include "common/core/Log.h"

namespace rurovaz {

// Where a window's handlers (timers, slots, queued calls, event handlers) call
// into an engine. Engines report failures by throwing; an exception that left
// a handler would unwind into the window toolkit's event loop, which cannot
// pass it on and ends the program. So every such call runs through run(): a
// failure is logged with the handler's name and ends the window's session the
// one clean way its owner gave.
class HandlerGuard {
public:
    // `endSession` runs on the window's thread after a failure has been logged; it must not throw.
    explicit HandlerGuard(std::function<void()> endSession) : endSession_(std::move(endSession)) {}

    // True when `work` finished; false when it failed (logged, session ended).
    template <typename Work>
    bool run(std::string_view handler, Work&& work) noexcept {
        try {
            std::forward<Work>(work)();
            return true;
        } catch (const std::exception& e) {
            Log::write("%.*s failed: %s", static_cast<int>(handler.size()), handler.data(), e.what());
        } catch (...) {
            Log::write("%.*s failed: unknown error", static_cast<int>(handler.size()), handler.data());
        }
        endSession_();
        return false;
    }

private:
    std::function<void()> endSession_;
};

}  // namespace rurovaz
