#include "viewer/features/SessionEventRouter.h"

#include "common/core/Log.h"

namespace rurovaz::viewer {

void SessionEventRouter::toModules(ModuleEvent event) {
    if (ModuleLinks* links = modules_.load()) {
        links->post(event);
        return;
    }
    Log::write("module event %lld before the module links exist", static_cast<long long>(event));
}

}  // namespace rurovaz::viewer
