#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>

#include "common/core/WindowSink.h"

namespace rurovaz::tobrel::cli {

// The tool's stand-in for Tobrel's window: keeps the engine's messages for the
// command that waits for them and writes transfer progress to stderr.
class CliWindow final : public WindowSink {
public:
    CliWindow(bool quiet, bool verbose) : quiet_(quiet), verbose_(verbose) {}

    void post(WindowMessage message) override { take(std::move(message)); }
    int64_t send(WindowMessage message) override {
        take(std::move(message));
        return 0;
    }

    // The first kept message that `wanted` accepts (removed), or nothing when
    // the peer went first or `limit` passed.
    std::optional<WindowMessage> await(const std::function<bool(const WindowMessage&)>& wanted,
                                       std::chrono::seconds limit);
    bool peerGone() const;
    // Called (on an engine thread) when the peer goes.
    std::function<void()> onPeerGone;

private:
    void take(WindowMessage message);
    void showProgress(const WindowMessage& message);

    const bool quiet_;
    const bool verbose_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<WindowMessage> kept_;
    bool gone_ = false;
};

}  // namespace rurovaz::tobrel::cli
