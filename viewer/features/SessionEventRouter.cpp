#include "viewer/features/SessionEventRouter.h"

#include "common/core/Log.h"
#include "viewer/core/ViewerMessages.h"

namespace rurovaz::viewer {

void SessionEventRouter::toModules(ModuleEvent event) {
    if (ModuleLinks* links = modules_.load()) {
        links->post(event);
        return;
    }
    Log::write("module event %lld before the module links exist", static_cast<long long>(event));
}

void SessionEventRouter::toggleScreenHiding() { toFrame(message::kScreenHidingToggled, "screen hiding toggle"); }

void SessionEventRouter::toolbarChanged() { toFrame(message::kToolbarRefresh, "toolbar refresh"); }

// The message carries only its id, no parameters or record; `what` serves the log line alone.
void SessionEventRouter::toFrame(uint32_t id, const char* what) {
    if (WindowSink* frame = frame_.load()) {
        frame->post(WindowMessage{id, 0, 0, nullptr});
        return;
    }
    Log::write("%s before the frame exists", what);
}

void SessionEventRouter::remoteFileName(bool upload, const std::string& name) {
    if (FileTransfer* transfer = transfer_.load()) {
        transfer->remoteFileName(upload, name);
        return;
    }
    unreceived_.remoteFileName(upload, name);
}

void SessionEventRouter::fileCommand(uint32_t code, const std::vector<uint8_t>& body) {
    if (FileTransfer* transfer = transfer_.load()) {
        transfer->fileCommand(code, body);
        return;
    }
    unreceived_.fileCommand(code, body);
}

void SessionEventRouter::toggleDrawing() {
    if (SessionTools* tools = tools_.load()) {
        tools->drawingToggled();
        return;
    }
    unreceived_.toggleDrawing();
}

void SessionEventRouter::drawingEnded() {
    if (SessionTools* tools = tools_.load()) {
        tools->drawingEnded();
        return;
    }
    unreceived_.drawingEnded();
}

void SessionEventRouter::processList(const std::string& entries) {
    if (SessionTools* tools = tools_.load()) {
        tools->processListReceived(entries);
        return;
    }
    unreceived_.processList(entries);
}

void SessionEventRouter::usageReport(uint32_t index) {
    if (SessionTools* tools = tools_.load()) {
        tools->usageReport(index);
        return;
    }
    unreceived_.usageReport(index);
}

// Without a timeline the note is dropped and not logged, since having no recording is an ordinary
// state.
void SessionEventRouter::noteEvent(TimelineEvent kind, std::string_view detail) {
    if (SessionTimeline* timeline = timeline_.load()) {
        timeline->noteEvent(kind, detail);
    }
}

void SessionEventRouter::chatReceived(const std::string& text) {
    // Noted before the inbox is looked up, so the timeline shows the line even when no inbox takes
    // it.
    noteEvent(TimelineEvent::ChatLine, "line received");
    if (ChatInbox* chat = chat_.load()) {
        chat->post(text);
        return;
    }
    unreceived_.chatReceived(text);
}

// False means that no exchange was set, which lets each caller log the text in the form it came
// in. The note is made in both cases.
bool SessionEventRouter::toClipboard(std::string_view wire) {
    noteEvent(TimelineEvent::ClipboardExchange, "clipboard received");
    if (ClipboardExchange* clipboard = clipboard_.load()) {
        clipboard->received(wire);
        return true;
    }
    return false;
}

void SessionEventRouter::clipboardReceived(const std::vector<uint8_t>& scrambled) {
    // The view covers the vector's bytes without copying them, and its explicit length keeps zero
    // bytes. It is valid only during this call.
    if (!toClipboard({reinterpret_cast<const char*>(scrambled.data()), scrambled.size()})) {
        unreceived_.clipboardReceived(scrambled);
    }
}

void SessionEventRouter::plainClipboardReceived(const std::string& latin1) {
    if (!toClipboard(latin1)) {
        unreceived_.plainClipboardReceived(latin1);
    }
}

}  // namespace rurovaz::viewer
