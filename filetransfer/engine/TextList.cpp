#include "filetransfer/engine/TextList.h"

namespace rurovaz::tobrel {

std::vector<std::string> splitList(std::string_view text, char separator) {
    std::vector<std::string> items;
    std::string item;
    char quote = '\0';
    auto finish = [&] {
        if (!item.empty()) {
            items.push_back(std::move(item));
        }
        item.clear();
    };
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quote != '\0') {
            item += c;
            if (c == quote) {
                quote = '\0';
            }
            continue;
        }
        if (c == separator || c == '\r' || c == '\n') {
            finish();
            continue;
        }
        // A quote opens a run only when its partner follows; a lone quote is text.
        if ((c == '"' || c == '\'') && text.find(c, i + 1) != std::string_view::npos) {
            quote = c;
        }
        item += c;
    }
    finish();
    return items;
}

}  // namespace rurovaz::tobrel
