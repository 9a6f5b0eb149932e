/*
 * The last link behind the forwarding classes: a call that no feature overrides ends here as a log
 * line. Nothing is thrown or sent, so the command simply has no effect for the operator. The
 * matching queries in the header answer false, which keeps the menu in its idle state.
 */
#include "viewer/features/FeatureCommands.h"

#include "common/core/Log.h"

namespace rurovaz::viewer {

void LoggingFeatureCommands::toggleRecording() {
    Log::write("command not available in this session: toggle recording");
}
void LoggingFeatureCommands::savePicture() { Log::write("command not available in this session: save picture"); }
void LoggingFeatureCommands::openDrawing() { Log::write("command not available in this session: open drawing tool"); }
void LoggingFeatureCommands::closeDrawing() { Log::write("command not available in this session: close drawing tool"); }
void LoggingFeatureCommands::openChat() { Log::write("command not available in this session: open chat window"); }
void LoggingFeatureCommands::processListRequested() {
    Log::write("command not available in this session: process list requested");
}
void LoggingFeatureCommands::upload() { Log::write("command not available in this session: upload"); }
void LoggingFeatureCommands::downloadRequested() {
    Log::write("command not available in this session: download requested");
}
void LoggingFeatureCommands::sendClipboardFiles() {
    Log::write("command not available in this session: clipboard file list");
}
// The number is logged because two different steps share this entry point; 5121 and 5122 could not
// be told apart otherwise.
void LoggingFeatureCommands::fileTransferStep(uint32_t command) {
    Log::write("command not available in this session: file transfer step %u", command);
}

}  // namespace rurovaz::viewer
