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

void SessionEventRouter::toggleScreenHiding() {
    if (WindowSink* frame = frame_.load()) {
        frame->post(WindowMessage{message::kScreenHidingToggled, 0, 0, nullptr});
        return;
    }
    Log::write("screen hiding toggle before the frame exists");
}

void SessionEventRouter::chatReceived(const std::string& text) {
    if (ChatInbox* chat = chat_.load()) {
        chat->post(text);
        return;
    }
    pending_.chatReceived(text);
}

void SessionEventRouter::clipboardReceived(const std::vector<uint8_t>& scrambled) {
    if (ClipboardExchange* clipboard = clipboard_.load()) {
        clipboard->received(scrambled);
        return;
    }
    pending_.clipboardReceived(scrambled);
}

}  // namespace rurovaz::viewer
