/*
 * Counts the processors in the calling thread's affinity mask and falls back to one when the mask
 * cannot be read or is empty.
 */
#include "platform/system/Processors.h"

#include <sched.h>

#include <cerrno>
#include <cstring>

#include "common/core/Log.h"

namespace rurovaz::platform {

int usableProcessors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) {
        Log::write("sched_getaffinity failed (%s); taking one processor", std::strerror(errno));
        return 1;
    }
    const int count = CPU_COUNT(&set);
    return count > 0 ? count : 1;
}

}  // namespace rurovaz::platform
