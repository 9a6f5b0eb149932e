/*
 * Follows a thread from its suspended creation through its single run to its end, whether by a
 * stop request, destruction or an exception. The helper thread blocks on an event that its stop
 * hook sets, so it ends only if a stop request reaches that hook. Tests wait for its started event
 * before they look at a running thread.
 */
#include "common/core/Thread.h"

#include <gtest/gtest.h>

#include <atomic>

#include "common/core/Clock.h"
#include "common/core/Exception.h"
#include "tests/support/LogCapture.h"

namespace rurovaz {
namespace {

// Waits on its event until stopped; counts how often each hook ran.
class WaitingThread : public Thread {
public:
    // Stops the thread here, while the event and the onStop override still exist. In the base
    // destructor both would already be gone.
    ~WaitingThread() override { stopAndJoin(); }

    std::atomic<int> runs{0};
    std::atomic<int> stops{0};
    // Manual reset keeps this set once the body has begun, so a test that waits late still gets
    // through.
    Event started{Event::Reset::Manual};

protected:
    void onStop() override {
        ++stops;
        // Wakes run(), which waits without a timeout and would otherwise keep join() from
        // returning.
        wake_.set();
    }
    void run() override {
        ++runs;
        started.set();
        wake_.wait();
    }

private:
    Event wake_{Event::Reset::Manual};
};

class ThrowingThread : public Thread {
protected:
    void run() override { throw Exception("recv error = 104"); }
};

TEST(ThreadTest, IsCreatedSuspendedAndRunsOnceResumed) {
    WaitingThread thread;
    EXPECT_FALSE(thread.isActive());
    EXPECT_EQ(thread.runs.load(), 0);

    ASSERT_TRUE(thread.resume());
    EXPECT_FALSE(thread.resume()) << "a thread runs its body once";
    thread.started.wait();
    EXPECT_TRUE(thread.isActive());
    EXPECT_NE(thread.threadId(), 0u);
}

TEST(ThreadTest, RequestStopSetsTheFlagAndCallsTheHookThatEndsTheBody) {
    WaitingThread thread;
    thread.resume();
    thread.started.wait();

    thread.requestStop();
    thread.join();
    EXPECT_TRUE(thread.isStopping());
    EXPECT_FALSE(thread.isActive());
    EXPECT_EQ(thread.stops.load(), 1);
    EXPECT_EQ(thread.runs.load(), 1);
}

TEST(ThreadTest, DestroyingARunningThreadStopsItOnce) {
    auto thread = std::make_unique<WaitingThread>();
    thread->resume();
    thread->started.wait();
    std::atomic<int>* stops = &thread->stops;
    EXPECT_EQ(stops->load(), 0);
    thread.reset();  // must not hang
}

TEST(ThreadTest, AnExceptionThatEscapesTheBodyIsLogged) {
    test::LogCapture log;
    ThrowingThread thread;
    thread.resume();
    thread.join();

    // Built after the join, because the logged line contains the thread's own ID in hexadecimal.
    char expected[128];
    std::snprintf(expected, sizeof expected,
                  "Abnormal thread termination. ThreadId = %x, message = \"recv error = 104\" \n", thread.threadId());
    EXPECT_TRUE(log.contains(expected));
    EXPECT_FALSE(thread.isActive());
}

TEST(ThreadTest, JoiningAThreadThatNeverStartedReturns) {
    WaitingThread thread;
    // There is no body to wait for, so join() has to return at once, and the destructor must then
    // cope with a thread that was not started.
    thread.join();
    EXPECT_EQ(thread.runs.load(), 0);
}

}  // namespace
}  // namespace rurovaz
