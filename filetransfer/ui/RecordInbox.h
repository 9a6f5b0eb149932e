#pragma once

#include <mutex>
#include <utility>
#include <vector>

#include "common/core/WindowSink.h"
#include "filetransfer/engine/WindowMessages.h"

namespace rurovaz::tobrel {

// The engine's notices that want no answer (progress records, status texts), kept for the window's thread in
// the order they came. The engine's thread neither waits for the window nor wakes it for each of them: a
// round trip to the window's thread, which sleeps between events, for every chunk and file of a fast
// transfer cost a good part of its time. The first notice after a quiet time wakes the window, which then
// collects what gathered on its own timer until a collection finds nothing.
class RecordInbox {
public:
    static bool wantsNoAnswer(const WindowMessage& message) {
        return message.id == WM_TRANSFER_PROGRESS || message.id == WM_STATUS_TEXT;
    }

    // True when the window is to be woken: no collection is under way.
    bool add(WindowMessage message) {
        std::lock_guard guard(mutex_);
        messages_.push_back(std::move(message));
        return !std::exchange(collecting_, true);
    }

    // What came in since the last call; finding nothing ends the collection, so that the next notice wakes the
    // window again.
    std::vector<WindowMessage> take() {
        std::lock_guard guard(mutex_);
        if (messages_.empty()) {
            collecting_ = false;
        }
        return std::exchange(messages_, {});
    }

private:
    std::mutex mutex_;
    std::vector<WindowMessage> messages_;
    bool collecting_ = false;
};

}  // namespace rurovaz::tobrel
