#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

#include "common/core/WindowSink.h"

namespace rurovaz::test {

// A window that records every message it is given; send() answers with the
// result of `answer` (0 unless set). Tests wait for messages with a bounded poll.
class RecordingWindowSink : public WindowSink {
public:
    void post(WindowMessage message) override { record(std::move(message)); }

    int64_t send(WindowMessage message) override {
        int64_t result = 0;
        {
            std::lock_guard<std::mutex> guard(mutex_);
            if (answer_) {
                result = answer_(message);
            }
        }
        record(std::move(message));
        return result;
    }

    void setAnswer(std::function<int64_t(const WindowMessage&)> answer) {
        std::lock_guard<std::mutex> guard(mutex_);
        answer_ = std::move(answer);
    }

    std::vector<WindowMessage> messages() const {
        std::lock_guard<std::mutex> guard(mutex_);
        return messages_;
    }

    // Waits (bounded, real time) until a message with this id (and, for
    // WM_COMMAND, this command) arrived; true when it did.
    bool awaitMessage(uint32_t id, int64_t wParam, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, limit, [&] {
            for (const WindowMessage& m : messages_) {
                if (m.id == id && m.wParam == wParam) {
                    return true;
                }
            }
            return false;
        });
    }

    bool awaitCommand(int64_t commandId, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        return awaitMessage(kCommandMessage, commandId, limit);
    }

private:
    void record(WindowMessage message) {
        {
            std::lock_guard<std::mutex> guard(mutex_);
            messages_.push_back(std::move(message));
        }
        changed_.notify_all();
    }

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<WindowMessage> messages_;
    std::function<int64_t(const WindowMessage&)> answer_;
};

}  // namespace rurovaz::test
