#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>

#include "common/core/Clock.h"

// The window side of finding another program's window and sending it messages.
// A program that owns a window registers an endpoint under the window's class
// name and title; other programs find it (WindowTarget.h) and send it requests,
// which the endpoint hands to the program's handler one at a time, in the order
// they arrived, on a thread of its own (the window's message queue).
namespace rurovaz::platform {

// What a window does with the requests it receives. Called on the endpoint's
// dispatch thread, one call at a time; a window toolkit implements it by
// invoking the work on its own GUI thread.
class WindowHandler {
public:
    virtual ~WindowHandler() = default;

    // A WM_COMMAND with this identifier.
    virtual void onCommand(uint32_t id) = 0;
    // A numbered user message with its one parameter.
    virtual void onUserMessage(uint32_t message, int64_t parameter) = 0;
    // A WM_COPYDATA: the result goes back to the sender.
    virtual int64_t onCopyData(uint32_t tag, std::span<const uint8_t> data) = 0;
    virtual void onBringToFront() = 0;
    virtual void onClose() = 0;
};

class WindowEndpoint {
public:
    // Registers the window: listens on <runtime>/window/<class>@<pid> and starts
    // serving. Class names may contain blanks. Throws UnsafeRuntimeFolder or
    // IpcError. `clock` bounds how long a connected sender may take to deliver its request.
    WindowEndpoint(std::string className, std::string title, WindowHandler& handler, Clock& clock = Clock::system());
    // Unregisters: stops serving, waits for a handler call in progress, drops the
    // requests not yet handled (their senders get an error) and removes the socket file.
    ~WindowEndpoint();
    WindowEndpoint(const WindowEndpoint&) = delete;
    WindowEndpoint& operator=(const WindowEndpoint&) = delete;

    void setTitle(std::string title);
    std::string title() const;
    const std::string& className() const;
    const std::filesystem::path& path() const;

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace rurovaz::platform
