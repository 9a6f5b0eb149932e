#pragma once

#include "common/core/Clock.h"
#include "launcher/ui/MessageBoxes.h"

namespace rurovaz::launcher {

enum class OtherLauncher {
    None,      // no other launcher runs
    Replaced,  // the operator chose to end it; it was ended, this one goes on
    Kept,      // the operator kept it: it was brought to the front and this one ends
};

// Looks for another launcher's window (class "Lanmara") and, when there is
// one, asks the operator (text 411, OK and Cancel). OK ends the other process
// and waits 1,000 ms on the clock; Cancel brings it to the front.
OtherLauncher settleOtherLauncher(MessageBoxes& boxes, Clock& clock = Clock::system());

}  // namespace rurovaz::launcher
