#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace rurovaz {

// The text the launcher hands to the viewer: items KEY=VALUE joined by "<br>".
class ArgumentText {
public:
    static constexpr std::string_view kSeparator = "<br>";

    // The viewer's key lookup. First "<br>" + key + "="; failing that the first
    // occurrence of the key alone, which counts only at the very start of the
    // text or after a character that is not an ASCII letter. The value runs from
    // the first '=' at or after the hit to the next "<br>", else to the next
    // "\r\n", else to the end. Keys are case-sensitive.
    static std::optional<std::string> find(std::string_view text, std::string_view key);

    // Appends one item, with the separator before every item but the first.
    void add(std::string_view key, std::string_view value);
    const std::string& text() const { return text_; }
    // The launcher checks this against its fixed buffer.
    size_t length() const { return text_.size(); }

private:
    std::string text_;
};

}  // namespace rurovaz
