#pragma once

#include <cstdarg>
#include <string>
#include <string_view>

#include "common/core/Log.h"
#include "platform/ipc/Mailslot.h"

namespace rurovaz {

// The modules' debug log into the "Quorbel_Log" mailslot: one 20,480-byte record
// per message, whether or not a reader is there. Installed as a Log sink, so
// every Log::write of the module also reaches the slot.
class MailSlotSender final : public Log::Sink {
public:
    static constexpr const char* kDefaultName = "Quorbel_Log";
    static constexpr size_t kRecordCharacters = 10240;

    // Broadcasting to the domain has no counterpart here: the slot is always local.
    explicit MailSlotSender(std::string name = kDefaultName, bool broadcasting = false);

    void sendMessage(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void write(std::string_view message) override;

    // "<timestamp>:<message>" in UTF-16LE, cut to 10,239 characters, NUL-terminated,
    // zero-filled to 20,480 bytes.
    static std::string buildRecord(std::string_view timestamp, std::string_view message);

private:
    platform::MailslotSender slot_;
};

}  // namespace rurovaz
