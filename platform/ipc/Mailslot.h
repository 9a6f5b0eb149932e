#pragma once

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "common/core/Clock.h"
#include "platform/ipc/UnixSocket.h"

// Mailslots "\\.\mailslot\NAME", as Unix datagram sockets at <runtime>/mailslot/NAME:
// one reader that owns the slot, any number of senders, one record per datagram.
namespace rurovaz::platform {

class MailslotReader {
public:
    // Creates the slot. Names may keep their "\\.\mailslot\" prefix. A slot left by
    // a dead process is replaced; one a live reader holds is refused (IpcError,
    // EADDRINUSE). Throws UnsafeRuntimeFolder or IpcError (errno).
    explicit MailslotReader(std::string_view name);

    // Waits for the next record and stores it in `buffer`, cut to `size` bytes;
    // returns the bytes stored, or nothing once stopped.
    std::optional<size_t> read(void* buffer, size_t size);

    // Ends the wait, now and later. Safe from another thread and from a signal handler.
    void stop() noexcept { stop_.signal(); }

    const std::filesystem::path& path() const { return slot_.path(); }

private:
    StopSignal stop_;
    BoundSocket slot_;
};

// Writes records into a slot whose reader may or may not exist. The slot is
// opened on the first record and after every failed one, so a reader that
// starts later receives the records from then on. With no reader a record
// costs one failed open and is dropped: nothing is thrown or logged, the
// caller decides what a lost record means. Any thread may send; each record
// is one datagram, so records never interleave.
class MailslotSender {
public:
    // A reader that falls behind makes a record wait up to `roomLimit` for room
    // in its queue before the record is dropped.
    explicit MailslotSender(std::string name, Clock& clock = Clock::system(),
                            Clock::Duration roomLimit = std::chrono::seconds(1));

    // True when the record was delivered whole.
    bool send(const void* record, size_t size);

private:
    bool open();

    const std::string name_;
    Clock& clock_;
    const Clock::Duration roomLimit_;
    std::mutex mutex_;
    UniqueFd fd_;
};

}  // namespace rurovaz::platform
