/*
 * Runs queued picture tasks on helper threads and on the threads that wait for them. add() lists
 * an entry; serve() in a helper and waitUntilNone() in a waiter pick entries under mutex_ and both
 * hand them to run(), which marks, executes and erases them, so no task runs twice. The mutex is
 * released while a task runs, which lets others add, pick or wait meanwhile.
 */
#include "viewer/core/AreaTasks.h"

#include <algorithm>
#include <exception>

#include "common/core/Log.h"
#include "common/core/Thread.h"

namespace rurovaz::viewer {
namespace {

// Widened before multiplying: 65535 x 65535 is 4294836225, too large for a 32-bit int.
int64_t pixelsOf(const Rect& area) { return static_cast<int64_t>(area.width) * area.height; }

}  // namespace

class AreaTasks::Helper : public Thread {
public:
    explicit Helper(AreaTasks& owner) : owner_(owner) { resume(); }
    // Joins only, so stopping_ must be set first or the helper would sleep on.
    ~Helper() override { join(); }

private:
    void run() override { owner_.serve(); }

    AreaTasks& owner_;
};

AreaTasks::AreaTasks() = default;

AreaTasks::~AreaTasks() {
    waitForAll();
    stopHelpers();
}

void AreaTasks::setHelpers(int count) {
    const int wanted = std::max(count, 0);
    if (wanted == helperCount_.load()) {
        return;
    }
    waitForAll();
    stopHelpers();
    helperCount_ = wanted;
}

void AreaTasks::stopHelpers() {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        stopping_ = true;
    }
    queued_.notify_all();
    // Done without the mutex: a helper needs it to see stopping_ and return, so holding it across
    // the join would deadlock.
    running_.clear();  // each joins its thread
    std::lock_guard<std::mutex> guard(mutex_);
    stopping_ = false;
}

void AreaTasks::add(const Rect& area, Task task) {
    bool wake = false;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        // A helper started here blocks on the mutex until the entry is listed, then finds it
        // without a wake-up.
        while (static_cast<int>(running_.size()) < helperCount_.load()) {
            running_.push_back(std::make_unique<Helper>(*this));
        }
        entries_.push_back(Entry{area, std::move(task)});
        pending_ = entries_.size();
        queuedPixels_ += pixelsOf(area);
        // One 100 x 100 picture (10000) wakes nobody; a second one still queued beside it makes
        // 20000 and does.
        wake = queuedPixels_ >= kWakePixels;
    }
    if (wake) {
        queued_.notify_one();
    }
}

void AreaTasks::waitFor(const Rect& area) {
    if (pending_.load() == 0) {
        return;
    }
    waitUntilNone([&area](const Entry& entry) { return overlaps(entry.area, area); });
}

void AreaTasks::waitForAll() {
    if (pending_.load() == 0) {
        return;
    }
    waitUntilNone([](const Entry&) { return true; });
}

void AreaTasks::waitUntilNone(const std::function<bool(const Entry&)>& concerns) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        // A queued task is run here; only when every task left is running on a helper is there nothing but to wait.
        auto queued = entries_.end();
        bool running = false;
        for (auto entry = entries_.begin(); entry != entries_.end() && queued == entries_.end(); ++entry) {
            if (concerns(*entry)) {
                if (entry->started) {
                    running = true;
                } else {
                    queued = entry;
                }
            }
        }
        // After each task or wait the list is scanned afresh, because it may have changed while
        // the lock was released.
        if (queued != entries_.end()) {
            run(lock, queued);
        } else if (running) {
            finished_.wait(lock);
        } else {
            return;
        }
    }
}

void AreaTasks::run(std::unique_lock<std::mutex>& lock, std::list<Entry>::iterator entry) {
    entry->started = true;
    queuedPixels_ -= pixelsOf(entry->area);
    Task task = std::move(entry->task);
    lock.unlock();
    try {
        task();
    } catch (const std::exception& e) {
        Log::write("a picture task failed: %s", e.what());
    }
    // Frees what the task captured before the entry disappears, and outside the mutex.
    task = nullptr;
    lock.lock();
    entries_.erase(entry);  // only the thread that ran an entry removes it, so the iterator is still valid
    pending_ = entries_.size();
    // Waiters may watch different areas, so all of them check again.
    finished_.notify_all();
}

void AreaTasks::serve() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        auto entry = entries_.end();
        queued_.wait(lock, [&] {
            entry = std::find_if(entries_.begin(), entries_.end(), [](const Entry& e) { return !e.started; });
            return stopping_ || entry != entries_.end();
        });
        // Stopping wins over queued entries, which stay listed; the destructor and setHelpers()
        // therefore call waitForAll() first.
        if (stopping_) {
            return;
        }
        run(lock, entry);
    }
}

}  // namespace rurovaz::viewer
