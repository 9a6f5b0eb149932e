#pragma once

namespace rurovaz::platform {

// The processors this process may run on (its affinity, so `taskset` counts); at least 1.
int usableProcessors();

}  // namespace rurovaz::platform
