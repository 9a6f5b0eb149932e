#include "common/text/CodePage.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>

namespace rurovaz::codepage {
namespace {

constexpr const char* kUtf8 = "UTF-8";
constexpr const char* kUtf16le = "UTF-16LE";
constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

// One iconv conversion from `from` to `to`, closed when done.
class Converter {
public:
    Converter(const std::string& to, const std::string& from) : to_(to), from_(from) {
        handle_ = ::iconv_open(to.c_str(), from.c_str());
        if (handle_ == reinterpret_cast<iconv_t>(-1)) {
            throw CodePageError("no conversion from " + from + " to " + to + ": " + std::strerror(errno));
        }
    }
    ~Converter() { ::iconv_close(handle_); }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // With `replaced`, what cannot be converted becomes `replacement` and is counted there: one byte of the input
    // (a byte that starts no valid character), or with `skipCodePoint` one whole UTF-8 character of it (one
    // the target cannot hold). Without `replaced`, it throws.
    std::string convert(std::string_view input, size_t* replaced = nullptr,
                        std::string_view replacement = kReplacementCharacter, bool skipCodePoint = false) {
        std::string output(input.size() * 2 + 16, '\0');
        char* in = const_cast<char*>(input.data());  // iconv never writes through it
        size_t inLeft = input.size();
        size_t produced = 0;
        bool flushing = false;
        for (;;) {
            char* out = output.data() + produced;
            size_t outLeft = output.size() - produced;
            // A null input flushes the shift state of stateful encodings.
            const size_t result = flushing ? ::iconv(handle_, nullptr, nullptr, &out, &outLeft)
                                           : ::iconv(handle_, &in, &inLeft, &out, &outLeft);
            produced = output.size() - outLeft;
            if (result != static_cast<size_t>(-1)) {
                if (flushing) {
                    break;
                }
                flushing = true;
            } else if (errno == E2BIG) {
                output.resize(output.size() * 2);
            } else if (replaced != nullptr && inLeft > 0) {
                // The shift state after a bad byte is the initial one again.
                ::iconv(handle_, nullptr, nullptr, nullptr, nullptr);
                if (output.size() - produced < replacement.size()) {
                    output.resize(output.size() * 2);
                }
                output.replace(produced, replacement.size(), replacement);
                produced += replacement.size();
                do {
                    ++in;
                    --inLeft;
                } while (skipCodePoint && inLeft > 0 && (static_cast<unsigned char>(*in) & 0xC0) == 0x80);
                ++*replaced;
            } else {
                const size_t offset = input.size() - inLeft;
                const char* why = errno == EINVAL ? "incomplete" : "invalid or unconvertible";
                throw CodePageError(std::string(why) + " " + from_ + " text at byte " + std::to_string(offset) +
                                    " (converting to " + to_ + ")");
            }
        }
        output.resize(produced);
        return output;
    }

private:
    iconv_t handle_;
    std::string to_;
    std::string from_;
};

}  // namespace

std::string toLegacy(std::string_view utf8, const std::string& codePage) {
    return Converter(codePage, kUtf8).convert(utf8);
}

ReplacedText toLegacyReplacing(std::string_view utf8, const std::string& codePage) {
    ReplacedText text;
    text.bytes = Converter(codePage, kUtf8).convert(utf8, &text.replaced, "?", true);
    return text;
}

std::string fromLegacy(std::string_view bytes, const std::string& codePage) {
    return Converter(kUtf8, codePage).convert(bytes);
}

LenientText fromLegacyLenient(std::string_view bytes, const std::string& codePage) {
    LenientText text;
    text.utf8 = Converter(kUtf8, codePage).convert(bytes, &text.replaced);
    return text;
}

std::string toUtf16le(std::string_view utf8) { return Converter(kUtf16le, kUtf8).convert(utf8); }

std::string fromUtf16le(std::string_view bytes) {
    size_t units = 0;
    while (units * 2 + 1 < bytes.size() && (bytes[units * 2] != '\0' || bytes[units * 2 + 1] != '\0')) {
        ++units;
    }
    // Without a terminator the whole text counts, an odd last byte included, so iconv reports it.
    const bool terminated = units * 2 + 1 < bytes.size();
    return Converter(kUtf8, kUtf16le).convert(terminated ? bytes.substr(0, units * 2) : bytes);
}

std::string fromUtf16leWhole(std::string_view bytes) { return Converter(kUtf8, kUtf16le).convert(bytes); }

}  // namespace rurovaz::codepage
