/*
 * Settles the case of a launcher started while another one has its window open: it looks for the
 * window, asks the operator, then ends the other process or raises its window. Failing to list the
 * windows is logged and counts as no other launcher.
 */
#include "launcher/ui/SecondInstance.h"

#include <unistd.h>

#include "common/contracts/WindowNames.h"
#include "common/core/Exception.h"
#include "common/core/Log.h"
#include "launcher/ui/LauncherTexts.h"
#include "platform/ipc/WindowTarget.h"
#include "platform/system/Processes.h"

namespace rurovaz::launcher {

OtherLauncher settleOtherLauncher(MessageBoxes& boxes, Clock& clock) {
    std::optional<platform::WindowInfo> other;
    try {
        other = platform::findWindowByClass(window_name::kLauncherClass);
    } catch (const Exception& e) {
        Log::write("windows not listed: %s", e.what());
    }
    // The window found can belong to this very process, which must not offer to end itself.
    if (!other || other->pid == ::getpid()) {
        return OtherLauncher::None;
    }
    if (!boxes.askOkCancel(text::kCaption, text::k411AlreadyRunning)) {
        try {
            // A failure here is only logged: the operator's choice stands and the result is still
            // Kept.
            platform::WindowTarget(*other, clock).bringToFront(platform::Delivery::Post);
        } catch (const Exception& e) {
            Log::write("other launcher not brought to the front: %s", e.what());
        }
        return OtherLauncher::Kept;
    }
    if (const int error = platform::terminateProcess(other->pid); error != 0) {
        Log::write("TerminateProcess Error : %d", error);
    }
    clock.sleepFor(std::chrono::milliseconds(1000));
    return OtherLauncher::Replaced;
}

}  // namespace rurovaz::launcher
