#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <vector>

#include "viewer/core/Rect.h"

namespace rurovaz::viewer {

// Work that writes into separate areas of the picture on helper threads,
// without the framebuffer lock (JPEG pictures). An area belongs to its task
// from add() until the task has run: every other access to the pixels first
// waits for the tasks whose areas it overlaps, and runs those that no helper
// has started yet itself rather than idle. Tasks never take the framebuffer
// lock, so waiting while holding it cannot deadlock.
class AreaTasks {
public:
    using Task = std::function<void()>;

    // A sleeping helper is woken once this many pixels wait for one; a single small picture is left to the
    // thread that will wait for it, because waking a helper costs about as much as decoding it.
    static constexpr int64_t kWakePixels = 16384;

    AreaTasks();
    ~AreaTasks();  // runs what is left, then ends the helpers
    AreaTasks(const AreaTasks&) = delete;
    AreaTasks& operator=(const AreaTasks&) = delete;

    // How many helper threads run tasks; they start with the first task. With none, tasks run in the threads that
    // wait for them.
    void setHelpers(int count);
    int helpers() const { return helperCount_.load(); }

    // The caller holds the framebuffer lock and has waited for `area`, so nothing else touches it until `task` ends.
    void add(const Rect& area, Task task);

    // Returns once no task writes into `area` any more.
    void waitFor(const Rect& area);
    void waitForAll();

private:
    struct Entry {
        Rect area;
        Task task;
        bool started = false;
    };
    class Helper;

    // Waits until no entry that `concerns` is left, running the queued ones on this thread.
    void waitUntilNone(const std::function<bool(const Entry&)>& concerns);
    // Runs the queued `entry` with the lock released, then removes it.
    void run(std::unique_lock<std::mutex>& lock, std::list<Entry>::iterator entry);
    void serve();  // a helper's body
    void stopHelpers();

    std::mutex mutex_;
    std::condition_variable queued_;    // a task was added, or the helpers are to stop
    std::condition_variable finished_;  // a task ended
    std::list<Entry> entries_;          // queued and running, oldest first; their areas never overlap
    int64_t queuedPixels_ = 0;          // of the entries not started yet
    std::atomic<size_t> pending_{0};    // entries_.size(), read without the lock
    std::atomic<int> helperCount_{0};
    std::vector<std::unique_ptr<Helper>> running_;
    bool stopping_ = false;
};

}  // namespace rurovaz::viewer
