#pragma once

#include "viewer/core/Framebuffer.h"
#include "viewer/features/CaptureSaving.h"
#include "viewer/features/OperatorPrompts.h"
#include "viewer/features/SessionTimeline.h"

namespace rurovaz::viewer {

// What pictures and movies of the remote screen take from the session.
struct CaptureContext {
    Framebuffer& framebuffer;
    // False when the session's arguments carry "disable_capture".
    bool captureAllowed;
    OperatorPrompts& prompts;
    CaptureDesktop& desktop;
    LocalTimeSource localTime = systemLocalTime();
};

}  // namespace rurovaz::viewer
