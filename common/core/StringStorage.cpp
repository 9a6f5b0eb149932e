/*
 * Renders printf formats into an owned string in two passes: the first measures, the second writes
 * into a buffer of that size. The variadic functions go through formatV().
 */
#include "common/core/StringStorage.h"

#include <cstdio>

namespace rurovaz {

StringStorage StringStorage::formatV(const char* fmt, va_list args) {
    va_list measure;
    // Measuring uses up its argument list, so it works on a copy and leaves `args` for the second
    // pass.
    va_copy(measure, args);
    const int length = std::vsnprintf(nullptr, 0, fmt, measure);
    va_end(measure);
    if (length <= 0) {
        return StringStorage();
    }
    std::string text(static_cast<size_t>(length), '\0');
    // The extra byte is the NUL, which lands on the string's own terminator.
    std::vsnprintf(text.data(), text.size() + 1, fmt, args);
    return StringStorage(std::move(text));
}

StringStorage StringStorage::format(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    StringStorage result = formatV(fmt, args);
    va_end(args);
    return result;
}

void StringStorage::appendFormat(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    text_ += formatV(fmt, args).str();
    va_end(args);
}

}  // namespace rurovaz
