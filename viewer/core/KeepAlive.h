#pragma once

#include "common/core/Clock.h"
#include "common/core/Thread.h"
#include "viewer/core/ByteStream.h"

namespace rurovaz::viewer {

// Sends the keep-alive extension message every period until stopped.
class KeepAlive final : public Thread {
public:
    KeepAlive(ByteStream& stream, Clock& clock, Clock::Duration period);
    ~KeepAlive() override;

protected:
    void onStop() override { stopEvent_.set(); }
    void run() override;

private:
    ByteStream& stream_;
    Clock::Duration period_;
    Event stopEvent_;
};

}  // namespace rurovaz::viewer
