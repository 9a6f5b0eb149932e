#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/core/Clock.h"
#include "platform/ipc/WindowWire.h"

// The sending side of window endpoints (WindowEndpoint.h): finding another
// program's window by class or title, and sending or posting it requests.
namespace rurovaz::platform {

// A registered window as found in the runtime folder.
struct WindowInfo {
    std::string className;
    std::string title;
    pid_t pid = 0;
    std::filesystem::path path;
};

// Every live window endpoint of this user, ordered by class name and pid.
// Socket files of dead processes are skipped and removed.
std::vector<WindowInfo> enumerateWindows();
// The first live window of that class (exact match), if any.
std::optional<WindowInfo> findWindowByClass(std::string_view className);
// The first live window with exactly that title, if any.
std::optional<WindowInfo> findWindowByTitle(std::string_view title);

enum class Delivery {
    Send,  // wait until the handler has handled it, as SendMessage does
    Post,  // wait only until the window has it queued, as PostMessage does
};

// Requests to one window. Every request that cannot be delivered or answered
// throws IpcError: ECONNREFUSED or ENOENT when the window has gone, ECONNRESET when it
// went away before answering, ETIMEDOUT past a limit, EAGAIN when its queue is
// full, EPROTO when the window refused the request or its reply broke the rules,
// ECANCELED when its handler failed.
class WindowTarget {
public:
    // `deliveryLimit` bounds every wait except the one for the result of a send,
    // which has no limit unless setResultLimit() gives one.
    explicit WindowTarget(std::filesystem::path path, Clock& clock = Clock::system(),
                          Clock::Duration deliveryLimit = std::chrono::seconds(5));
    explicit WindowTarget(const WindowInfo& window, Clock& clock = Clock::system(),
                          Clock::Duration deliveryLimit = std::chrono::seconds(5))
        : WindowTarget(window.path, clock, deliveryLimit) {}

    void setResultLimit(std::optional<Clock::Duration> limit) { resultLimit_ = limit; }

    // A WM_COMMAND with this identifier.
    void command(uint32_t id, Delivery delivery);
    // A numbered user message with one parameter.
    void userMessage(uint32_t message, int64_t parameter, Delivery delivery);
    // A WM_COPYDATA of at most 65,536 bytes (ProtocolError beyond); returns the handler's result.
    int64_t copyData(uint32_t tag, std::span<const uint8_t> data);
    void bringToFront(Delivery delivery);
    void close(Delivery delivery);
    // The window's current title.
    std::string title();

private:
    struct Answer {
        int64_t result = 0;
        std::string text;
    };
    Answer request(window_wire::Kind kind, Delivery delivery, uint32_t code, int64_t parameter,
                   std::span<const uint8_t> data);

    std::filesystem::path path_;
    Clock& clock_;
    Clock::Duration deliveryLimit_;
    std::optional<Clock::Duration> resultLimit_;
};

}  // namespace rurovaz::platform
