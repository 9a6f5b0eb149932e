/*
 * Finds one value in a frame body by substring search alone, without splitting the body into
 * items.
 */
#include "common/frame/FrameValue.h"

#include <algorithm>

#include "common/frame/CommandBuffer.h"

namespace rurovaz {

std::optional<std::string> findFrameValue(std::string_view text, std::string_view key) {
    const std::string item = "|" + std::string(key) + "=";
    size_t start = text.find(item);
    if (start != std::string_view::npos) {
        start += item.size();
    } else if (text.find(key) == 0) {
        start = text.find('=');
        if (start == std::string_view::npos) {
            return std::nullopt;
        }
        ++start;
    } else {
        return std::nullopt;
    }
    size_t end = text.find(kFrameItemSeparator, start);
    if (end == std::string_view::npos) {
        // With no line break ahead, find() returns npos, the largest size_t, so min() settles on
        // the end of the text.
        end = std::min(text.find("\r\n", start), text.size());
    }
    return std::string(text.substr(start, end - start));
}

}  // namespace rurovaz
