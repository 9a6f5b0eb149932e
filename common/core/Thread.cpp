/*
 * Runs a subclass's body on its own thread and catches what escapes it, because an exception that
 * left the thread function would end the program. Starting and joining share a mutex, while the
 * flags are atomic so that the body can poll them without it.
 */
#include "common/core/Thread.h"

#include <unistd.h>

#include <exception>

#include "common/core/Log.h"

namespace rurovaz {

Thread::~Thread() { join(); }

bool Thread::resume() {
    std::lock_guard<std::mutex> guard(startMutex_);
    if (thread_.joinable() || active_.load()) {
        return false;
    }
    active_ = true;
    thread_ = std::thread(&Thread::body, this);
    return true;
}

void Thread::requestStop() {
    // The flag comes first, so a body that the hook wakes already sees isStopping().
    stopping_ = true;
    onStop();
}

void Thread::stopAndJoin() {
    if (!stopping_.load()) {
        requestStop();
    }
    join();
}

void Thread::join() {
    std::lock_guard<std::mutex> guard(startMutex_);
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) {
        thread_.join();
    }
}

void Thread::body() {
    // Set by the new thread itself, so threadId() can still be 0 just after resume() returns.
    threadId_ = static_cast<uint32_t>(::gettid());
    try {
        run();
    } catch (const std::exception& e) {
        Log::write("Abnormal thread termination. ThreadId = %x, message = \"%s\" \n", threadId_.load(), e.what());
    } catch (...) {
        Log::write("Abnormal thread termination. ThreadId = %x, message = \"%s\" \n", threadId_.load(),
                   "unknown exception");
    }
    active_ = false;
}

}  // namespace rurovaz
