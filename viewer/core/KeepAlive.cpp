/*
 * A thread that waits on the stop event one period at a time and sends a message each time the
 * wait runs out, so stopping does not have to sit out the period.
 */
#include "viewer/core/KeepAlive.h"

#include "common/core/Log.h"
#include "viewer/core/ClientMessages.h"

namespace rurovaz::viewer {

namespace {
constexpr uint8_t kKeepAlive = 3;
}

KeepAlive::KeepAlive(ByteStream& stream, Clock& clock, Clock::Duration period)
    : stream_(stream), period_(period), stopEvent_(Event::Reset::Manual, clock) {}

// Joins while stopEvent_ and the overridden methods still exist.
KeepAlive::~KeepAlive() { stopAndJoin(); }

void KeepAlive::run() {
    while (!stopEvent_.wait(period_)) {
        try {
            stream_.send(client::extension(kKeepAlive));
        } catch (const std::exception& e) {
            // The session thread sees the same failure and ends the session.
            Log::write("keep-alive not sent: %s", e.what());
            return;
        }
    }
    Log::write("Ping 쓰레드 종료 Event가 온다.");
}

}  // namespace rurovaz::viewer
