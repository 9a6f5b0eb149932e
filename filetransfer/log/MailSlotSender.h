#pragma once

#include <condition_variable>
#include <cstdarg>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "common/contracts/LogRecord.h"
#include "common/core/Clock.h"
#include "common/core/Log.h"
#include "platform/ipc/Mailslot.h"

namespace rurovaz {

// The modules' debug log into the "Quorbel_Log" mailslot: one record per
// message, whether or not a reader is there. Installed as a Log sink, so every
// Log::write of the module also reaches the slot.
//
// A caller never waits for the slot: messages go into a bounded queue that a
// thread of the sender's own writes out. When a reader lags so far that the
// queue is full, further messages are dropped and counted; once the reader
// takes records again, a record saying how many were lost goes out where they
// would have been.
class MailSlotSender final : public Log::Sink {
public:
    static constexpr size_t kQueueLimit = 64;

    // Broadcasting to the domain has no counterpart here: the slot is always local.
    // `clock` times the wait for room in a lagging reader's slot.
    explicit MailSlotSender(std::string name = log_record::kSlotName, bool broadcasting = false,
                            Clock& clock = Clock::system(), size_t queueLimit = kQueueLimit);
    // Writes out what is still queued while the reader takes it; the first record
    // the slot refuses ends that, and what remains is lost.
    ~MailSlotSender() override;
    MailSlotSender(const MailSlotSender&) = delete;
    MailSlotSender& operator=(const MailSlotSender&) = delete;

    void sendMessage(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void write(std::string_view message) override;

    // Messages dropped so far because the queue was full.
    size_t droppedCount() const;
    // Messages waiting for the sending thread.
    size_t queuedCount() const;

private:
    struct Entry {
        std::string timestamp;
        std::optional<std::string> message;  // none: only the report of what was dropped before
        size_t droppedBefore = 0;
    };

    void sendLoop();
    bool deliver(const Entry& entry);
    bool deliverRecord(const std::string& timestamp, std::string_view message);

    platform::MailslotSender slot_;
    const size_t queueLimit_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Entry> queue_;
    size_t droppedSinceQueued_ = 0;  // dropped after the last queued message
    size_t droppedTotal_ = 0;
    bool stopping_ = false;
    std::thread sender_;
};

}  // namespace rurovaz
