/*
 * Checks events and sleeps against a clock that the test moves by hand, then the two reset modes
 * of an event on its default clock. In the manual tests a second thread waits while the test
 * thread advances the time. The test first lets the waiter register, since time moved earlier
 * would not count towards its deadline. The short real-time waits show that the other thread is
 * still blocked.
 */
#include "common/core/Clock.h"
#include "tests/support/ManualClock.h"

#include <gtest/gtest.h>

#include <future>

namespace rurovaz {
namespace {

using namespace std::chrono_literals;

TEST(ManualClockTest, EventTimesOutOnlyWhenTheClockPassesTheDeadline) {
    ManualClock clock;
    Event event(Event::Reset::Auto, clock);
    auto waiting = std::async(std::launch::async, [&] { return event.wait(150s); });

    ASSERT_TRUE(clock.awaitWaiters(1));
    clock.advance(149s);
    // 149 of 150 seconds have passed on the manual clock, so the waiter must still block. The 50
    // ms here are real time.
    EXPECT_EQ(waiting.wait_for(50ms), std::future_status::timeout);

    // This brings the total to exactly 150 seconds, which is enough to end the wait with false.
    clock.advance(1s);
    EXPECT_FALSE(waiting.get());
}

TEST(ManualClockTest, SettingTheEventWakesTheWaiterBeforeItsDeadline) {
    ManualClock clock;
    Event event(Event::Reset::Auto, clock);
    auto waiting = std::async(std::launch::async, [&] { return event.wait(150s); });

    ASSERT_TRUE(clock.awaitWaiters(1));
    event.set();
    EXPECT_TRUE(waiting.get());
    EXPECT_FALSE(event.isSet()) << "an auto-reset event is consumed by the wait";
}

TEST(ManualClockTest, SleepEndsAfterAdvance) {
    ManualClock clock;
    auto sleeping = std::async(std::launch::async, [&] { clock.sleepFor(2000ms); });
    ASSERT_TRUE(clock.awaitWaiters(1));
    EXPECT_EQ(sleeping.wait_for(20ms), std::future_status::timeout);
    clock.advance(2000ms);
    sleeping.get();
    EXPECT_EQ(clock.waiterCount(), 0);
}

TEST(ManualClockTest, PausesThatPassAtOnceMoveTheClockForEveryWaiter) {
    ManualClock clock(ManualClock::Pauses::PassAtOnce);
    Event event(Event::Reset::Auto, clock);
    auto waiting = std::async(std::launch::async, [&] { return event.wait(300ms); });
    ASSERT_TRUE(clock.awaitWaiters(1));
    const Clock::TimePoint before = clock.now();
    // In this mode sleepFor moves the clock itself instead of blocking: 200 ms leave the waiter
    // 100 ms short, and the next pause brings it to 300.
    clock.sleepFor(200ms);
    EXPECT_EQ(clock.now() - before, 200ms);
    EXPECT_EQ(waiting.wait_for(20ms), std::future_status::timeout) << "200 of 300 ms have passed";
    clock.sleepFor(100ms);
    EXPECT_FALSE(waiting.get());
}

TEST(EventTest, ManualResetStaysSetForEveryWaiterUntilReset) {
    Event event(Event::Reset::Manual);
    event.set();
    EXPECT_TRUE(event.wait(0ms));
    EXPECT_TRUE(event.wait(0ms));
    event.reset();
    EXPECT_FALSE(event.wait(0ms));
}

TEST(EventTest, AutoResetIsTakenByOneWaitOnly) {
    Event event(Event::Reset::Auto);
    event.set();
    EXPECT_TRUE(event.wait(0ms));
    EXPECT_FALSE(event.wait(1ms));
}

}  // namespace
}  // namespace rurovaz
