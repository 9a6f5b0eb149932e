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

}  // namespace rurovaz::viewer
