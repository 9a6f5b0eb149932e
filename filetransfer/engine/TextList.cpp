#include "filetransfer/engine/TextList.h"

namespace rurovaz::tobrel {

std::vector<std::string> splitList(std::string_view text, char separator) {
    std::vector<std::string> items;
    // Items are cut out whole rather than built a character at a time: a folder's listing is
    // thousands of them.
    size_t start = 0;
    auto finish = [&](size_t end) {
        if (end > start) {
            items.emplace_back(text.substr(start, end - start));
        }
    };
    // Once a quote has no partner after it, no later one of its kind has: remembered,
    // so a text of lone quotes is not searched to its end for each.
    bool unpaired[2] = {false, false};
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == separator || c == '\r' || c == '\n') {
            finish(i);
            start = ++i;
            continue;
        }
        // A quote opens a run only when its partner follows; a lone quote is text.
        if (c == '"' || c == '\'') {
            bool& lone = unpaired[c == '"' ? 0 : 1];
            if (!lone) {
                if (const size_t partner = text.find(c, i + 1); partner != std::string_view::npos) {
                    i = partner + 1;
                    continue;
                }
                lone = true;
            }
        }
        ++i;
    }
    finish(text.size());
    return items;
}

}  // namespace rurovaz::tobrel
