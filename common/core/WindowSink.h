#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <typeinfo>

#include "common/core/Exception.h"

namespace rurovaz {

// A message's record was read as a type it was not made with.
class WindowRecordError : public Exception {
public:
    WindowRecordError(uint32_t messageId, const std::type_info& wanted)
        : Exception("window message " + std::to_string(messageId) + " carries no record of type " + wanted.name()) {}
};

// The typed payload of a window message. It remembers the type it was made
// from, so reading it as any other type yields nothing instead of the bytes of
// one object taken for another.
class WindowRecord {
public:
    WindowRecord() = default;
    WindowRecord(std::nullptr_t) {}
    template <typename Record>
    WindowRecord(std::shared_ptr<Record> record) : data_(std::move(record)), type_(&typeid(Record)) {}

    explicit operator bool() const { return data_ != nullptr; }

    // The record when it was made as a `Record`; nullptr when it is absent or of another type.
    template <typename Record>
    const Record* as() const {
        if (data_ == nullptr || *type_ != typeid(Record)) {
            return nullptr;
        }
        return static_cast<const Record*>(data_.get());
    }

private:
    std::shared_ptr<const void> data_;
    const std::type_info* type_ = nullptr;
};

// What an engine thread hands to its window. Carries the window-message number,
// the two message parameters, and optionally a record (a typed payload the
// receiving window knows how to read for that message number).
struct WindowMessage {
    uint32_t id = 0;
    int64_t wParam = 0;
    int64_t lParam = 0;
    WindowRecord record;

    // The record as a `Record`, or nullptr when the message carries none of that type.
    template <typename Record>
    const Record* recordAs() const {
        return record.as<Record>();
    }
    // The record as a `Record`; throws WindowRecordError when the message carries none of that type.
    template <typename Record>
    const Record& requireRecord() const {
        const Record* found = record.as<Record>();
        if (found == nullptr) {
            throw WindowRecordError(id, typeid(Record));
        }
        return *found;
    }
};

// How protocol and state code reaches its window without knowing Qt: the
// window side implements it (queued invocation for post, blocking-queued for
// send). Engines never wait for a window except through send().
class WindowSink {
public:
    virtual ~WindowSink() = default;

    // Queued: returns at once; messages are handled in the order posted.
    virtual void post(WindowMessage message) = 0;
    // Blocks until the window has handled the message; returns its result.
    virtual int64_t send(WindowMessage message) = 0;
};

// WM_COMMAND, the message that carries the launcher event codes.
inline constexpr uint32_t kCommandMessage = 0x0111;

inline WindowMessage commandMessage(int64_t commandId) { return WindowMessage{kCommandMessage, commandId, 0, nullptr}; }

}  // namespace rurovaz
