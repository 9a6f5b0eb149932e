/*
 * Turns the raw bytes of one mailslot log record into UTF-8 text and then strips the run of line
 * breaks at its end.
 */
#include "platform/ipc/LogRecord.h"

#include <string_view>

#include "common/text/CodePage.h"

namespace rurovaz::platform {

std::string decodeLogRecord(std::span<const uint8_t> record) {
    std::string text =
        codepage::fromUtf16le(std::string_view(reinterpret_cast<const char*>(record.data()), record.size()));
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
    }
    return text;
}

}  // namespace rurovaz::platform
