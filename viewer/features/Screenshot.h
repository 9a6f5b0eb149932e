#pragma once

#include "viewer/features/CaptureContext.h"

namespace rurovaz::viewer {

// Command 40025: saves the remote screen as a PNG picture through the save dialog, keeps the chosen folder in the
// "shot" option and offers to open it. Without the capture right it only says so (text 282). On the window thread.
void saveScreenshot(const CaptureContext& context, FolderOption& shotOption, const CaptureFolders& folders);

}  // namespace rurovaz::viewer
