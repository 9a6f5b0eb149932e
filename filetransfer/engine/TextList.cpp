#include "filetransfer/engine/TextList.h"

namespace rurovaz::tobrel {

std::vector<std::string> splitList(std::string_view text, char separator) {
    std::vector<std::string> items;
    std::string item;
    auto finish = [&] {
        if (!item.empty()) {
            items.push_back(std::move(item));
        }
        item.clear();
    };
    const char stops[] = {separator, '\r', '\n', '"', '\''};
    const std::string_view stopChars(stops, sizeof stops);
    // Once a quote has no partner after it, no later one of its kind has: remembered,
    // so a text of lone quotes is not searched to its end for each.
    bool unpaired[2] = {false, false};
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == separator || c == '\r' || c == '\n') {
            finish();
            ++i;
            continue;
        }
        if (c == '"' || c == '\'') {
            // A quote opens a run only when its partner follows; a lone quote is text.
            bool& lone = unpaired[c == '"' ? 0 : 1];
            const size_t partner = lone ? std::string_view::npos : text.find(c, i + 1);
            if (partner != std::string_view::npos) {
                item.append(text.substr(i, partner + 1 - i));
                i = partner + 1;
                continue;
            }
            lone = true;
            item.push_back(c);
            ++i;
            continue;
        }
        const size_t end = std::min(text.find_first_of(stopChars, i), text.size());
        item.append(text.substr(i, end - i));
        i = end;
    }
    finish();
    return items;
}

}  // namespace rurovaz::tobrel
