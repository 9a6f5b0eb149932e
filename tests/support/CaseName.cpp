/*
 * Turns a text into a name that GoogleTest accepts, by walking it once and joining its runs of
 * letters and digits with single underscores.
 */
#include "tests/support/CaseName.h"

namespace rurovaz::test {
namespace {

bool isAsciiAlnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

const char* controlWord(char c) {
    switch (c) {
        case '\r':
            return "CR";
        case '\n':
            return "LF";
        case '\t':
            return "TAB";
        default:
            return nullptr;
    }
}

}  // namespace

std::string caseName(std::string_view text, size_t limit) {
    if (text.empty()) {
        return "Empty";
    }
    std::string name;
    bool gap = false;
    // A pending gap becomes an underscore only when a further word arrives, so separators at
    // either end of the text leave nothing behind.
    auto append = [&](std::string_view word) {
        if (gap && !name.empty()) {
            name += '_';
        }
        gap = false;
        name += word;
    };
    for (const char c : text) {
        if (isAsciiAlnum(c)) {
            append(std::string_view(&c, 1));
        } else if (const char* word = controlWord(c)) {
            // Gaps on both sides keep the word apart from its neighbours: a\r\nb becomes
            // a_CR_LF_b.
            gap = true;
            append(word);
            gap = true;
        } else {
            gap = true;
        }
    }
    if (name.empty()) {
        return "Other";
    }
    // The cut may fall just after an underscore, which the loop then drops. The limit must be at
    // least 1, since back() needs a character.
    name.resize(std::min(name.size(), limit));
    while (name.back() == '_') {
        name.pop_back();
    }
    return name;
}

std::string indexedCaseName(size_t index, std::string_view text) {
    return std::to_string(index) + "_" + caseName(text, 32);
}

}  // namespace rurovaz::test
