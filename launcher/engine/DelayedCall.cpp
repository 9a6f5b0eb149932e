/*
 * Runs a function on its own thread once a deadline passes, with cancel_ under mutex_ deciding
 * between the call and its cancellation.
 */
#include "launcher/engine/DelayedCall.h"

namespace rurovaz::launcher {

DelayedCall::DelayedCall(Clock& clock, Clock::Duration delay, std::function<void()> work) {
    const Clock::TimePoint deadline = clock.now() + delay;
    thread_ = std::thread([this, &clock, deadline, work = std::move(work)] {
        std::unique_lock<std::mutex> lock(mutex_);
        if (clock.waitUntil(lock, cancelled_, deadline, [this] { return cancel_; })) {
            return;
        }
        // Released before the call so the destructor can take the mutex and go on to join while
        // work still runs.
        lock.unlock();
        work();
    });
}

DelayedCall::~DelayedCall() {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        cancel_ = true;
    }
    cancelled_.notify_all();
    thread_.join();
}

}  // namespace rurovaz::launcher
