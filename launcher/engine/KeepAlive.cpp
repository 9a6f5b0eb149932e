/*
 * Sends a PING over the server channel at a fixed interval until a stop or a failed send, then
 * reports its end.
 */
#include "launcher/engine/KeepAlive.h"

#include "common/core/Log.h"

namespace rurovaz::launcher {

KeepAlive::KeepAlive(service::ServerChannel& channel, Clock& clock, std::function<void()> ended)
    : channel_(channel), stopEvent_(Event::Reset::Auto, clock), ended_(std::move(ended)) {}

KeepAlive::~KeepAlive() { stopAndJoin(); }

void KeepAlive::run() {
    for (;;) {
        // Waiting comes first, so the first PING goes out 150 s after the start.
        if (stopEvent_.wait(kInterval)) {
            Log::write("Ping 쓰레드 종료 Event가 온다.\n");
            break;
        }
        try {
            channel_.send(CommandBuffer(664).append("CMD", "PING"));
        } catch (const Exception& e) {
            // The receive loop notices the broken connection by itself.
            Log::write("PING not sent: %s", e.what());
            break;
        }
    }
    // Cleared before ended_ so that a callback asking isRunning() gets false. Both ways out of the
    // loop pass through here.
    running_ = false;
    Log::write("Ping 쓰레드 종료\n");
    ended_();
}

}  // namespace rurovaz::launcher
