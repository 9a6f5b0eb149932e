#include "filetransfer/log/MailSlotSender.h"

#include <ctime>

#include "common/core/StringStorage.h"
#include "common/text/CodePage.h"
#include "platform/ipc/LogRecord.h"

namespace rurovaz {

namespace {

std::string now() {
    const std::time_t when = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&when, &local);
    char text[32];
    std::strftime(text, sizeof(text), "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

}  // namespace

MailSlotSender::MailSlotSender(std::string name, bool broadcasting) : slot_(std::move(name)) { (void)broadcasting; }

std::string MailSlotSender::buildRecord(std::string_view timestamp, std::string_view message) {
    std::string text(timestamp);
    text += ":";
    text += message;
    std::string units = codepage::toUtf16le(text);
    const size_t limit = (kRecordCharacters - 1) * 2;
    if (units.size() > limit) {
        units.resize(limit);
        // Never leave half of a surrogate pair at the cut.
        const auto last =
            static_cast<uint16_t>(static_cast<uint8_t>(units[limit - 2]) | static_cast<uint8_t>(units[limit - 1]) << 8);
        if (last >= 0xD800 && last <= 0xDBFF) {
            units.resize(limit - 2);
        }
    }
    units.resize(platform::kLogRecordSize, '\0');
    return units;
}

void MailSlotSender::sendMessage(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const StringStorage text = StringStorage::formatV(format, args);
    va_end(args);
    write(text.str());
}

void MailSlotSender::write(std::string_view message) {
    try {
        const std::string record = buildRecord(now(), message);
        slot_.send(record.data(), record.size());
    } catch (const Exception&) {
        // A message that cannot be converted is dropped like one without a reader.
    }
}

}  // namespace rurovaz
