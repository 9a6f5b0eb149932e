#include "launcher/engine/RemoteProcessList.h"

#include <algorithm>
#include <cctype>

#include "common/core/Log.h"
#include "common/frame/FrameValue.h"
#include "common/text/ParseInteger.h"

namespace rurovaz::launcher {
namespace {

// The index of an item key "p<i>" as the list writes it (no leading zeros),
// below `items`; nothing for any other text.
std::optional<int64_t> itemIndex(std::string_view key, int64_t items) {
    if (key.size() < 2 || key.size() > 6 || key[0] != 'p' || (key[1] == '0' && key.size() > 2)) {
        return std::nullopt;
    }
    int64_t index = 0;
    for (const char digit : key.substr(1)) {
        if (!std::isdigit(static_cast<unsigned char>(digit))) {
            return std::nullopt;
        }
        index = index * 10 + (digit - '0');
    }
    return index < items ? std::optional<int64_t>(index) : std::nullopt;
}

// The items findFrameValue can find, in one pass instead of one search per
// counted item: a key sits between a '|' and the next '=' after it, or
// begins the body (then any of its leading parts answers).
std::vector<int64_t> itemsInBody(std::string_view body, int64_t items) {
    std::vector<int64_t> found;
    size_t nextEquals = std::string_view::npos;
    for (size_t i = body.size(); i-- > 0;) {
        if (body[i] == '=') {
            nextEquals = i;
        } else if (body[i] == '|' && nextEquals != std::string_view::npos) {
            if (const auto index = itemIndex(body.substr(i + 1, nextEquals - i - 1), items)) {
                found.push_back(*index);
            }
        }
    }
    for (size_t length = 2; length <= std::min<size_t>(body.size(), 6); ++length) {
        if (const auto index = itemIndex(body.substr(0, length), items)) {
            found.push_back(*index);
        }
    }
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    return found;
}

}  // namespace

void RemoteProcessList::store(std::string_view body) {
    const auto countText = findFrameValue(body, "count");
    const auto count = countText ? parseInteger(*countText) : std::nullopt;
    if (!count) {
        Log::write("ProcessList without a usable count");
        return;
    }
    const int64_t items = std::clamp<int64_t>(*count, 0, kMaxCount);
    std::vector<std::string> received;
    for (const int64_t i : itemsInBody(body, items)) {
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
