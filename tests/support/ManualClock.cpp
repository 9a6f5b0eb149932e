/*
 * Keeps time as a counter that tests move by hand, while waits poll it in steps of about one real
 * millisecond. waitUntil() counts the threads inside it in waiters_, which awaitWaiters() watches
 * so that a test can advance the time once they have arrived.
 */
#include "tests/support/ManualClock.h"

#include <thread>

namespace rurovaz {

Clock::TimePoint ManualClock::now() const { return TimePoint(Duration(elapsed_.load())); }

bool ManualClock::waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, TimePoint deadline,
                            const std::function<bool()>& ready) {
    ++waiters_;
    bool result = ready();
    while (!result && now() < deadline) {
        // The caller must hold the lock; it is released during this pause, so other threads can
        // change what ready() looks at.
        cv.wait_for(lock, std::chrono::milliseconds(1));
        result = ready();
    }
    --waiters_;
    return result;
}

void ManualClock::sleepFor(Duration duration) {
    if (pauses_ == Pauses::PassAtOnce) {
        advance(duration);
        return;
    }
    Clock::sleepFor(duration);
}

void ManualClock::advance(Duration duration) { elapsed_ += duration.count(); }

bool ManualClock::awaitWaiters(int count, std::chrono::milliseconds limit) const {
    const auto giveUp = std::chrono::steady_clock::now() + limit;
    while (waiters_.load() < count) {
        if (std::chrono::steady_clock::now() >= giveUp) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace rurovaz
