#include "viewer/core/SessionFeatures.h"

#include "common/core/Log.h"

namespace rurovaz::viewer {

void LoggingFeatures::chatReceived(const std::string& text) {
    Log::write("feature pending: chat text \"%s\"", text.c_str());
}
void LoggingFeatures::stopSound() { Log::write("feature pending: stop sound"); }
void LoggingFeatures::remoteSoundFailed() { Log::write("feature pending: remote sound failed"); }
void LoggingFeatures::toggleDrawing() { Log::write("feature pending: toggle drawing tool"); }
void LoggingFeatures::drawingEnded() { Log::write("feature pending: drawing ended"); }
void LoggingFeatures::processList(const std::string& entries) {
    Log::write("feature pending: process list of %zu bytes", entries.size());
}
void LoggingFeatures::toggleScreenHiding() { Log::write("feature pending: toggle screen hiding"); }
void LoggingFeatures::startSound(SoundRole role) {
    Log::write("feature pending: start sound (%s)", role == SoundRole::VoiceChat ? "voice chat" : "remote sound");
}
void LoggingFeatures::restartSound() { Log::write("feature pending: restart sound"); }
void LoggingFeatures::startFileTransfer() { Log::write("feature pending: start file transfer"); }
void LoggingFeatures::startFileModule() { Log::write("feature pending: start file module"); }
void LoggingFeatures::toolbarChanged() { Log::write("feature pending: toolbar refresh"); }
void LoggingFeatures::usageReport(uint32_t index) { Log::write("feature pending: usage report %u", index); }
void LoggingFeatures::remoteFileName(bool upload, const std::string& name) {
    Log::write("feature pending: remote %s file \"%s\"", upload ? "upload" : "download", name.c_str());
}
void LoggingFeatures::clipboardReceived(const std::vector<uint8_t>& scrambled) {
    Log::write("feature pending: clipboard of %zu bytes", scrambled.size());
}
void LoggingFeatures::plainClipboardReceived(const std::string& latin1) {
    Log::write("feature pending: clipboard text of %zu bytes", latin1.size());
}
void LoggingFeatures::fileCommand(uint32_t code, const std::vector<uint8_t>& body) {
    Log::write("feature pending: file command 0x%08X with %zu bytes", code, body.size());
}

}  // namespace rurovaz::viewer
