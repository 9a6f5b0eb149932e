#pragma once

#include <functional>
#include <memory>
#include <span>
#include <string>

#include "common/core/Thread.h"
#include "common/core/WindowSink.h"
#include "voice/engine/StartupType.h"

namespace rurovaz::ambrix {

// What the control window shows and does, as the controller needs it.
class SoundWindowView {
public:
    virtual ~SoundWindowView() = default;
    virtual void appendLogLine(const std::string& line) = 0;
    virtual void clearLog() = 0;
    virtual void setShown(bool shown) = 0;
    // Starts the 1 ms close timer (again, if it runs); its firing calls onCloseTimer().
    virtual void startCloseTimer() = 0;
    // Ends the message loop.
    virtual void quit() = 0;
};

// The control window's logic, apart from its widgets: the log, the start
// order, the messages from the network side and the one close sequence.
// Runs on the window's thread only.
class SoundMainController {
public:
    static constexpr size_t kMaxLogLines = 65536;
    // Makes the role's network thread (running) for the command line.
    using NetworkFactory = std::function<std::unique_ptr<Thread>(const StartupType&)>;
    // Date and time for a log line.
    using Now = std::function<std::string()>;
    // Where "SOUND : <text>" goes: the mailslot log and the debug output.
    using Report = std::function<void(const std::string&)>;

    SoundMainController(SoundWindowView& view, NetworkFactory network, Now now, Report report);

    // The start order after the window exists; `overVista` picks the version line.
    void start(const StartupType& startup, bool overVista);

    void addLog(const std::string& text);

    // A log text, a closed or an aborted connection.
    void handleMessage(const WindowMessage& message);
    // Copy-data: "close_sound" exactly (case matters, no blanks) starts the close.
    int64_t handleCopyData(std::span<const uint8_t> data);
    void onCloseTimer();

    bool isTerminating() const { return terminate_; }

private:
    void stopNetwork();

    SoundWindowView& view_;
    NetworkFactory networkFactory_;
    Now now_;
    Report report_;
    std::unique_ptr<Thread> network_;
    size_t logLines_ = 0;
    bool terminate_ = false;
};

}  // namespace rurovaz::ambrix
