#pragma once

#include <cstdint>
#include <memory>

namespace rurovaz {

// What an engine thread hands to its window. Carries the window-message number,
// the two message parameters, and optionally a record (a typed payload the
// receiving window knows how to read for that message number).
struct WindowMessage {
    uint32_t id = 0;
    int64_t wParam = 0;
    int64_t lParam = 0;
    std::shared_ptr<const void> record;

    template <typename Record>
    const Record* recordAs() const {
        return static_cast<const Record*>(record.get());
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
