#pragma once

#include <atomic>
#include <mutex>
#include <string>

namespace rurovaz::launcher {

// What the connection thread writes and the pipe, keep-alive, listening-test
// and window threads read: the log-in ID and the session's flags.
class SessionState {
public:
    void setLoginId(std::string id) {
        std::lock_guard<std::mutex> guard(mutex_);
        loginId_ = std::move(id);
    }
    std::string loginId() const {
        std::lock_guard<std::mutex> guard(mutex_);
        return loginId_;
    }

    std::atomic<bool> loggedIn{false};
    std::atomic<bool> viewerStarted{false};
    std::atomic<bool> viewerAccepted{false};
    std::atomic<bool> stopRequested{false};
    std::atomic<bool> useDriver{false};

private:
    mutable std::mutex mutex_;
    std::string loginId_;
};

}  // namespace rurovaz::launcher
