#pragma once

#include <signal.h>

#include <initializer_list>

namespace rurovaz::platform {

// The signals that ask a tool to end: SIGINT and SIGTERM, and any `extra`
// ones. Making this object blocks them in the calling thread and in every
// thread started from it afterwards, so that wait() alone takes them; make it
// before starting any thread.
class EndSignals {
public:
    explicit EndSignals(std::initializer_list<int> extra = {});

    // Waits for one of the signals; returns its number.
    int wait() const;
    // Sends SIGTERM to this process, so that wait() returns: for a tool that
    // decides by itself to end (a "quit" command) from another thread.
    void endNow() const;

private:
    sigset_t signals_{};
};

}  // namespace rurovaz::platform
