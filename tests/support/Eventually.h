#pragma once

#include <chrono>
#include <functional>

namespace rurovaz::test {

// Bounded poll for what another thread or process does: true as soon as
// `condition` holds, false when `limit` (real time, generous) passed first.
bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit = std::chrono::seconds(20));

}  // namespace rurovaz::test
