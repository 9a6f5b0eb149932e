/*
 * Looks values up in the launcher's argument text and builds that text item by item. find() leaves
 * locating the key to findKeyHit() and cuts out the value itself.
 */
#include "common/text/ArgumentText.h"

#include <algorithm>

namespace rurovaz {
namespace {

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

size_t findKeyHit(std::string_view text, std::string_view key) {
    const std::string marked = std::string(ArgumentText::kSeparator) + std::string(key) + "=";
    const size_t hit = text.find(marked);
    if (hit != std::string_view::npos) {
        return hit;
    }
    const size_t bare = text.find(key);
    // Only the first occurrence is judged: for key IP in "ZIP=1;IP=2" the hit follows 'Z', so the
    // key counts as absent.
    if (bare == 0 || (bare != std::string_view::npos && !isAsciiLetter(text[bare - 1]))) {
        return bare;
    }
    return std::string_view::npos;
}

}  // namespace

std::optional<std::string> ArgumentText::find(std::string_view text, std::string_view key) {
    const size_t hit = findKeyHit(text, key);
    // A marked hit points at the separator, so this search passes over it and the key.
    const size_t equals = hit == std::string_view::npos ? hit : text.find('=', hit);
    if (equals == std::string_view::npos) {
        return std::nullopt;
    }
    const size_t start = equals + 1;
    size_t end = text.find(kSeparator, start);
    if (end == std::string_view::npos) {
        end = std::min(text.find("\r\n", start), text.size());
    }
    return std::string(text.substr(start, end - start));
}

// Nothing is escaped: a "<br>" inside a value would end it early in find().
void ArgumentText::add(std::string_view key, std::string_view value) {
    if (!text_.empty()) {
        text_ += kSeparator;
    }
    text_.append(key).append("=").append(value);
}

}  // namespace rurovaz
