// Debug log records arrive on a mailslot that any local program may write to:
// any datagram must give a text or a CodePageError, never a crash.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "common/contracts/LogRecord.h"
#include "common/text/CodePage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > rurovaz::log_record::kSize) {
        return 0;
    }
    try {
        const std::string text = rurovaz::log_record::decode(std::span<const uint8_t>(data, size));
        if (text.find('\0') != std::string::npos || (!text.empty() && (text.back() == '\n' || text.back() == '\r'))) {
            __builtin_trap();  // the text ends at the first NUL character, without its line breaks
        }
    } catch (const rurovaz::CodePageError&) {
    }
    return 0;
}
