#pragma once

#include <atomic>
#include <chrono>
#include <functional>

#include "common/core/Clock.h"
#include "common/core/Thread.h"
#include "service/ServerChannel.h"

namespace rurovaz::launcher {

// Sends "CMD=PING" every 150 s until stopped or until a send fails.
class KeepAlive : public Thread {
public:
    static constexpr std::chrono::milliseconds kInterval{150000};

    // `ended` is called on this thread as its last act.
    KeepAlive(service::ServerChannel& channel, Clock& clock, std::function<void()> ended);
    ~KeepAlive() override;

    bool isRunning() const { return running_.load(); }

protected:
    void onStop() override { stopEvent_.set(); }
    void run() override;

private:
    service::ServerChannel& channel_;
    Event stopEvent_;
    std::function<void()> ended_;
    std::atomic<bool> running_{true};
};

}  // namespace rurovaz::launcher
