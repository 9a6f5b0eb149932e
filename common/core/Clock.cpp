/*
 * Builds pauses and signals on Clock::waitUntil(), so a clock that overrides it decides when
 * sleepFor() and an Event's timed waits end. An Event's flag is read and changed under its mutex,
 * and waiters take the signal through consume(). The untimed wait() uses the condition variable
 * directly and has no deadline on any clock.
 */
#include "common/core/Clock.h"

namespace rurovaz {

Clock& Clock::system() {
    static SystemClock instance;
    return instance;
}

void Clock::sleepFor(Duration duration) {
    std::mutex mutex;
    std::condition_variable cv;
    std::unique_lock<std::mutex> lock(mutex);
    waitUntil(lock, cv, now() + duration, [] { return false; });
}

bool SystemClock::waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, TimePoint deadline,
                            const std::function<bool()>& ready) {
    return cv.wait_until(lock, deadline, ready);
}

Event::Event(Reset reset, Clock& clock) : resetMode_(reset), clock_(clock) {}

void Event::set() {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        signalled_ = true;
    }
    cv_.notify_all();
}

void Event::reset() {
    std::lock_guard<std::mutex> guard(mutex_);
    signalled_ = false;
}

bool Event::isSet() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return signalled_;
}

// The caller holds mutex_; locking it here would deadlock inside the wait predicates.
bool Event::consume() {
    if (!signalled_) {
        return false;
    }
    if (resetMode_ == Reset::Auto) {
        signalled_ = false;
    }
    return true;
}

bool Event::wait(Clock::Duration timeout) { return waitUntil(clock_.now() + timeout); }

bool Event::waitUntil(Clock::TimePoint deadline) {
    std::unique_lock<std::mutex> lock(mutex_);
    bool taken = false;
    clock_.waitUntil(lock, cv_, deadline, [this, &taken] {
        // A clock may evaluate the predicate again after it was true. An auto-reset signal is
        // cleared by then, so `taken` remembers the success.
        taken = taken || consume();
        return taken;
    });
    return taken;
}

void Event::wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    cv_.wait(lock, [this] { return consume(); });
}

}  // namespace rurovaz
