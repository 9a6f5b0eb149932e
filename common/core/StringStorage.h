#pragma once

#include <cstdarg>
#include <string>

namespace rurovaz {

// An owned text buffer built with printf-style formats; used to turn the
// programs' fixed message formats into exception and log texts.
class StringStorage {
public:
    StringStorage() = default;
    explicit StringStorage(std::string text) : text_(std::move(text)) {}

    static StringStorage format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
    static StringStorage formatV(const char* fmt, va_list args);

    void appendFormat(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    void append(std::string_view text) { text_.append(text); }

    const std::string& str() const { return text_; }
    const char* c_str() const { return text_.c_str(); }
    bool empty() const { return text_.empty(); }

private:
    std::string text_;
};

}  // namespace rurovaz
