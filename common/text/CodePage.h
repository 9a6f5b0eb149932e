#pragma once

#include <string>
#include <string_view>

#include "common/core/Exception.h"

namespace rurovaz {

// Text that cannot be converted, or a code page that iconv does not know.
class CodePageError : public Exception {
public:
    using Exception::Exception;
};

// Conversions at the edges where bytes cross a wire or a file in another
// encoding; everything inside the programs is UTF-8.
namespace codepage {

// UTF-8 to and from the legacy code page named by the settings (e.g. "CP949").
std::string toLegacy(std::string_view utf8, const std::string& codePage);
std::string fromLegacy(std::string_view bytes, const std::string& codePage);

// Text from a peer that may hold bytes outside the code page: each byte that
// does not start a valid character becomes U+FFFD, so one stray byte does not
// cost the whole text. `replaced` counts them.
struct LenientText {
    std::string utf8;
    size_t replaced = 0;
};
LenientText fromLegacyLenient(std::string_view bytes, const std::string& codePage);
// UTF-8 to the legacy code page where every character that the code page cannot hold (or that is not valid
// UTF-8) becomes "?"; `replaced` counts them.
struct ReplacedText {
    std::string bytes;
    size_t replaced = 0;
};
ReplacedText toLegacyReplacing(std::string_view utf8, const std::string& codePage);

std::string toUtf16le(std::string_view utf8);
// Stops at the first U+0000 code unit.
std::string fromUtf16le(std::string_view bytes);
// Every code unit, U+0000 included (for texts whose NULs must be seen, not cut at).
std::string fromUtf16leWhole(std::string_view bytes);

}  // namespace codepage
}  // namespace rurovaz
