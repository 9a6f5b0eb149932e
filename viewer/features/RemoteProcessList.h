#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/core/Clock.h"
#include "viewer/core/AgentRecords.h"
#include "viewer/core/RemoteInput.h"
#include "viewer/features/OperatorPrompts.h"

namespace rurovaz::viewer {

// The agent's own process, never shown.
inline constexpr std::string_view kAgentExecutable = "RUROVazServer.exe";

// The names of a list as the agent sends it: every name ends with a colon. A last piece without one is dropped
// (with a log line), and so is the agent's own process.
std::vector<std::string> processNames(std::string_view list);

// The window of the list (dialog 147); the window side implements it.
class ProcessListDisplay {
public:
    virtual ~ProcessListDisplay() = default;
    // Makes the window owned by the view, fills it and shows it.
    virtual void create(const std::vector<std::string>& names) = 0;
    // Empties the rows, fills them again and enables both buttons.
    virtual void refill(const std::vector<std::string>& names) = 0;
    virtual void disableButtons() = 0;
    // To the front, the focus on the refresh button.
    virtual void bringToFront() = 0;
    virtual void destroy() = 0;
};

// The remote process list: the stored names, the request-pending flag and the time of the last request.
// Window thread.
class RemoteProcessList {
public:
    static constexpr Clock::Duration kRefreshInterval = std::chrono::milliseconds(3000);
    static constexpr uint8_t kRequestList = 22;
    static constexpr uint8_t kEndProcess = 23;

    struct Links {
        RemoteInput& rfb;
        AgentRecords& records;
        OperatorPrompts& prompts;
        Clock& clock;
        ProcessListDisplay& display;
    };
    // `codePage`: the legacy code page the agent reads a process name in.
    RemoteProcessList(Links links, std::string codePage);

    // The process-list command has sent its request.
    void requested();
    // A list from the agent (extension 22).
    void received(std::string_view list);
    // The window's buttons.
    void refresh();
    void endProcess(const std::string& name);
    // The operator closed the window.
    void closed();

    bool open() const { return open_; }
    bool pending() const { return pending_; }
    const std::vector<std::string>& names() const { return names_; }

private:
    void markPending();

    Links links_;
    std::string codePage_;
    std::vector<std::string> names_;
    bool open_ = false;
    bool pending_ = false;
    std::optional<Clock::TimePoint> lastRequest_;
};

}  // namespace rurovaz::viewer
