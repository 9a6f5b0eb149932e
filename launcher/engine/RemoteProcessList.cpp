#include "launcher/engine/RemoteProcessList.h"

#include <algorithm>

#include "common/core/Log.h"
#include "common/frame/FrameValue.h"
#include "common/text/ParseInteger.h"

namespace rurovaz::launcher {

void RemoteProcessList::store(std::string_view body) {
    const auto countText = findFrameValue(body, "count");
    const auto count = countText ? parseInteger(*countText) : std::nullopt;
    if (!count) {
        Log::write("ProcessList without a usable count");
        return;
    }
    const int64_t items = std::clamp<int64_t>(*count, 0, kMaxCount);
    std::vector<std::string> received;
    for (int64_t i = 0; i < items; ++i) {
        auto name = findFrameValue(body, "p" + std::to_string(i));
        if (!name) {
            continue;
        }
        if (name->size() > kMaxNameLength) {
            name->resize(kMaxNameLength);
        }
        received.push_back(std::move(*name));
    }
    std::lock_guard<std::mutex> guard(mutex_);
    names_.insert(names_.end(), received.begin(), received.end());
}

void RemoteProcessList::clear() {
    std::lock_guard<std::mutex> guard(mutex_);
    names_.clear();
}

std::vector<std::string> RemoteProcessList::names() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return names_;
}

}  // namespace rurovaz::launcher
