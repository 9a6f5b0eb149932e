/*
 * Converts between UTF-8 log text and fixed-size UTF-16LE records, cutting long text on encoding
 * and trimming final line breaks on decoding.
 */
#include "common/contracts/LogRecord.h"

#include "common/text/CodePage.h"

namespace rurovaz::log_record {
namespace {

bool isHighSurrogate(uint16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }

}  // namespace

std::string encode(std::string_view timestamp, std::string_view message) {
    std::string text(timestamp);
    text += ":";
    text += message;
    std::string units = codepage::toUtf16le(text);
    // 20,478 bytes: the last character is kept free for the terminator, which the final zero fill
    // supplies. If a high surrogate ends the cut text, only 20,476 bytes remain.
    const size_t limit = (kCharacters - 1) * 2;
    if (units.size() > limit) {
        units.resize(limit);
        // Never leave half of a surrogate pair at the cut.
        const auto last =
            static_cast<uint16_t>(static_cast<uint8_t>(units[limit - 2]) | static_cast<uint8_t>(units[limit - 1]) << 8);
        if (isHighSurrogate(last)) {
            units.resize(limit - 2);
        }
    }
    units.resize(kSize, '\0');
    return units;
}

std::string decode(std::span<const uint8_t> record) {
    std::string text =
        codepage::fromUtf16le(std::string_view(reinterpret_cast<const char*>(record.data()), record.size()));
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
    }
    return text;
}

}  // namespace rurovaz::log_record
