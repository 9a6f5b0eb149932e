/*
 * Joins the updater's folder with the viewer's file name as posixProgramName() gives it.
 */
#include "updater/engine/UpdaterFolder.h"

#include "platform/system/ProgramStart.h"

namespace rurovaz::updater {

std::filesystem::path UpdaterFolder::viewerFile() const { return folder_ / platform::posixProgramName(kViewerProgram); }

}  // namespace rurovaz::updater
