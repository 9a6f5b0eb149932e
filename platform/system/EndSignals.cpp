/*
 * Blocks the ending signals so that they stay pending until wait() collects one.
 */
#include "platform/system/EndSignals.h"

#include <pthread.h>
#include <unistd.h>

namespace rurovaz::platform {

EndSignals::EndSignals(std::initializer_list<int> extra) {
    sigemptyset(&signals_);
    sigaddset(&signals_, SIGINT);
    sigaddset(&signals_, SIGTERM);
    for (int signal : extra) {
        sigaddset(&signals_, signal);
    }
    pthread_sigmask(SIG_BLOCK, &signals_, nullptr);
}

int EndSignals::wait() const {
    int received = 0;
    sigwait(&signals_, &received);
    return received;
}

// Sent to the whole process, not to the calling thread, so a thread in wait() can take it.
void EndSignals::endNow() const { ::kill(::getpid(), SIGTERM); }

}  // namespace rurovaz::platform
