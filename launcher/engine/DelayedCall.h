#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "common/core/Clock.h"

namespace rurovaz::launcher {

// Calls `work` once on a thread of its own after `delay` has passed on the
// clock, unless the object goes first: destroying it cancels a call not yet
// made and waits for one in progress. For waits that must not freeze a window.
class DelayedCall {
public:
    DelayedCall(Clock& clock, Clock::Duration delay, std::function<void()> work);
    ~DelayedCall();
    DelayedCall(const DelayedCall&) = delete;
    DelayedCall& operator=(const DelayedCall&) = delete;

private:
    std::mutex mutex_;
    std::condition_variable cancelled_;
    bool cancel_ = false;
    std::thread thread_;
};

}  // namespace rurovaz::launcher
