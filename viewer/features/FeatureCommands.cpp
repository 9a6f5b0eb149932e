#include "viewer/features/FeatureCommands.h"

#include "common/core/Log.h"

namespace rurovaz::viewer {

void LoggingFeatureCommands::toggleRecording() { Log::write("feature pending: toggle recording"); }
void LoggingFeatureCommands::savePicture() { Log::write("feature pending: save picture"); }
void LoggingFeatureCommands::openDrawing() { Log::write("feature pending: open drawing tool"); }
void LoggingFeatureCommands::closeDrawing() { Log::write("feature pending: close drawing tool"); }
void LoggingFeatureCommands::openChat() { Log::write("feature pending: open chat window"); }
void LoggingFeatureCommands::processListRequested() { Log::write("feature pending: process list requested"); }
void LoggingFeatureCommands::upload() { Log::write("feature pending: upload"); }
void LoggingFeatureCommands::downloadRequested() { Log::write("feature pending: download requested"); }
void LoggingFeatureCommands::sendClipboardFiles() { Log::write("feature pending: clipboard file list"); }
void LoggingFeatureCommands::fileTransferStep(uint32_t command) {
    Log::write("feature pending: file transfer step %u", command);
}

}  // namespace rurovaz::viewer
