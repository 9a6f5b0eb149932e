#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "common/core/Clock.h"
#include "common/core/WindowSink.h"
#include "viewer/features/DrawingTool.h"
#include "viewer/features/FeatureCommands.h"
#include "viewer/features/RemoteProcessList.h"
#include "viewer/features/UsageReport.h"

namespace rurovaz::viewer {

// To the frame: an agent event for SessionTools::handle(); wParam is the ToolEvent.
constexpr uint32_t kToolEvent = 0x8102;

enum class ToolEvent : int64_t { ProcessListReceived = 1, DrawingToggled = 2, DrawingEnded = 3 };

// The process list, the drawing tool and the usage report of one session. What the session thread hands to them
// is posted to the frame and carried out when the frame gives it back to handle() on the window thread; the usage
// report goes to its own thread.
class SessionTools {
public:
    struct Links {
        RemoteInput& rfb;
        AgentRecords& records;
        OperatorPrompts& prompts;
        Clock& clock;
        WindowSink& frame;  // must outlive this object and every message posted to it
        ProcessListDisplay& processWindow;
        DrawingToolDisplay& drawingWindow;
        // The frame's command path: the agent toggles the drawing tool as the drawing command does.
        std::function<void(uint32_t command)> runCommand;
    };
    struct Service {
        std::string codePage;
        std::string reportServer;
        std::function<std::string()> localAddress;
    };
    SessionTools(Links links, Service service);

    // Session thread.
    void processListReceived(const std::string& list);
    void drawingToggled();
    void drawingEnded();
    void usageReport(uint32_t index) { reporter_.report(index); }

    // Window thread: carries out a kToolEvent message; false for any other message.
    bool handle(const WindowMessage& message);
    RemoteProcessList& processList() { return processList_; }
    DrawingTool& drawing() { return drawing_; }

private:
    void post(ToolEvent event, WindowRecord record = nullptr);

    WindowSink& frame_;
    std::function<void(uint32_t)> runCommand_;
    RemoteProcessList processList_;
    DrawingTool drawing_;
    UsageReporter reporter_;
};

// The session commands with the drawing tool and the process list carried out by `tools`; every other command
// goes on to `others`.
class ToolFeatureCommands final : public ForwardingFeatureCommands {
public:
    ToolFeatureCommands(SessionTools& tools, FeatureCommands& others)
        : ForwardingFeatureCommands(others), tools_(tools) {}

    void openDrawing() override { tools_.drawing().open(); }
    void closeDrawing() override { tools_.drawing().close(); }
    bool drawingOpen() const override { return tools_.drawing().isOpen(); }
    void processListRequested() override { tools_.processList().requested(); }
    bool processListOpen() const override { return tools_.processList().open(); }

private:
    SessionTools& tools_;
};

}  // namespace rurovaz::viewer
