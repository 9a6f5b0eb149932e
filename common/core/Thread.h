#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

namespace rurovaz {

// A worker thread created suspended. resume() starts the body once;
// requestStop() sets the stopping flag and then calls the stop hook, which
// subclasses use to unblock the body (close a socket, set an event).
// An exception that escapes the body is logged, never propagated.
//
// A subclass whose body touches its own members must call stopAndJoin() in its
// destructor: the base destructor can only join, it cannot call the subclass's hook.
class Thread {
public:
    Thread() = default;
    virtual ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // Starts the body; false when it was started before.
    bool resume();
    void requestStop();
    // Waits for the body to end; returns at once when it never started.
    void join();

    bool isStopping() const { return stopping_.load(); }
    bool isActive() const { return active_.load(); }
    // The system's number of the thread (0 before it started).
    uint32_t threadId() const { return threadId_.load(); }

protected:
    virtual void onStop() {}
    virtual void run() = 0;

    // For subclass destructors: stop (once) and wait for the body.
    void stopAndJoin();

private:
    void body();

    std::mutex startMutex_;
    std::thread thread_;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> active_{false};
    std::atomic<uint32_t> threadId_{0};
};

}  // namespace rurovaz
