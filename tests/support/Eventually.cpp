/*
 * Polls a condition every 5 ms against the steady clock, which changes of the system time do not
 * affect.
 */
#include "tests/support/Eventually.h"

#include <thread>

namespace rurovaz::test {

bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    const auto giveUp = std::chrono::steady_clock::now() + limit;
    // The condition is tried before the clock is read, so it runs at least once even with a limit
    // of zero.
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= giveUp) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

}  // namespace rurovaz::test
