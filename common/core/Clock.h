#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace rurovaz {

// Every timer and time-out of the programs goes through a Clock, so that tests
// can advance time instead of sleeping (a two-minute keep-alive is tested in
// milliseconds with the tests' manual clock).
class Clock {
public:
    using Duration = std::chrono::steady_clock::duration;
    using TimePoint = std::chrono::steady_clock::time_point;

    virtual ~Clock() = default;

    virtual TimePoint now() const = 0;

    // With `lock` held on the mutex that guards the state behind `ready`:
    // waits on `cv` until ready() or the deadline has passed on this clock.
    // Returns ready() as last evaluated.
    virtual bool waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, TimePoint deadline,
                           const std::function<bool()>& ready) = 0;

    // A plain pause: waits until `duration` has passed on this clock.
    virtual void sleepFor(Duration duration);

    // The real monotonic clock; the default for every object that takes a Clock.
    static Clock& system();
};

class SystemClock final : public Clock {
public:
    TimePoint now() const override { return std::chrono::steady_clock::now(); }
    bool waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, TimePoint deadline,
                   const std::function<bool()>& ready) override;
};

// A signal that threads wait for with an optional time-out on a Clock.
// Auto-reset: one successful wait consumes the signal. Manual: stays set until reset().
class Event {
public:
    enum class Reset { Auto, Manual };

    explicit Event(Reset reset = Reset::Auto, Clock& clock = Clock::system());

    void set();
    void reset();
    bool isSet() const;

    // True when the event was signalled, false when the time-out passed first.
    bool wait(Clock::Duration timeout);
    // The same up to a point in time: a periodic waiter keeps its schedule even when the clock moves on between
    // its reading the time and its waiting.
    bool waitUntil(Clock::TimePoint deadline);
    void wait();

private:
    bool consume();

    const Reset resetMode_;
    Clock& clock_;
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    bool signalled_ = false;
};

}  // namespace rurovaz
