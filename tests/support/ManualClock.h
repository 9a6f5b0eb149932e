#pragma once

#include <atomic>
#include <chrono>

#include "common/core/Clock.h"

namespace rurovaz {

// A clock that only moves when a test advances it. Waiters re-check their
// deadline every millisecond of real time, so an advance is seen promptly.
class ManualClock final : public Clock {
public:
    // Whether plain pauses (sleepFor) wait for an advance like any other wait,
    // or move the clock on by their own length at once. The latter suits tests
    // that watch time-outs but not the pauses between steps.
    enum class Pauses { WaitForAdvance, PassAtOnce };

    explicit ManualClock(Pauses pauses = Pauses::WaitForAdvance) : pauses_(pauses) {}

    TimePoint now() const override;
    bool waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, TimePoint deadline,
                   const std::function<bool()>& ready) override;
    void sleepFor(Duration duration) override;

    void advance(Duration duration);

    // How many threads wait on this clock right now; lets a test advance time
    // only once the thread under test is asleep.
    int waiterCount() const { return waiters_.load(); }
    // Bounded poll (real time) until at least `count` threads wait; false on time-out.
    bool awaitWaiters(int count, std::chrono::milliseconds limit = std::chrono::seconds(10)) const;

private:
    const Pauses pauses_;
    std::atomic<Duration::rep> elapsed_{0};
    std::atomic<int> waiters_{0};
};

}  // namespace rurovaz
