/*
 * Stands in for the session's features by writing one log line for each event and doing nothing
 * else with it. No handler keeps state or calls another, so events may arrive in any order. Chat
 * texts and file names are logged in full, while the process list, clipboards and file command
 * bodies appear only as byte counts.
 */
#include "viewer/core/SessionFeatures.h"

#include "common/core/Log.h"

namespace rurovaz::viewer {

// The text is an argument and not the format, so percent signs in it are not read as conversions.
// It is logged up to its first zero byte.
void LoggingFeatures::chatReceived(const std::string& text) {
    Log::write("session event not taken: chat text \"%s\"", text.c_str());
}
void LoggingFeatures::stopSound() { Log::write("session event not taken: stop sound"); }
void LoggingFeatures::remoteSoundFailed() { Log::write("session event not taken: remote sound failed"); }
void LoggingFeatures::toggleDrawing() { Log::write("session event not taken: toggle drawing tool"); }
void LoggingFeatures::drawingEnded() { Log::write("session event not taken: drawing ended"); }
// The number is the length of the whole string in bytes, not a count of processes.
void LoggingFeatures::processList(const std::string& entries) {
    Log::write("session event not taken: process list of %zu bytes", entries.size());
}
void LoggingFeatures::toggleScreenHiding() { Log::write("session event not taken: toggle screen hiding"); }
// Any role other than VoiceChat is logged as remote sound.
void LoggingFeatures::startSound(SoundRole role) {
    Log::write("session event not taken: start sound (%s)",
               role == SoundRole::VoiceChat ? "voice chat" : "remote sound");
}
void LoggingFeatures::restartSound() { Log::write("session event not taken: restart sound"); }
void LoggingFeatures::startFileTransfer() { Log::write("session event not taken: start file transfer"); }
void LoggingFeatures::startFileModule() { Log::write("session event not taken: start file module"); }
void LoggingFeatures::toolbarChanged() { Log::write("session event not taken: toolbar refresh"); }
void LoggingFeatures::usageReport(uint32_t index) { Log::write("session event not taken: usage report %u", index); }
void LoggingFeatures::remoteFileName(bool upload, const std::string& name) {
    Log::write("session event not taken: remote %s file \"%s\"", upload ? "upload" : "download", name.c_str());
}
// The bytes are not unscrambled here, so the size is that of the scrambled form.
void LoggingFeatures::clipboardReceived(const std::vector<uint8_t>& scrambled) {
    Log::write("session event not taken: clipboard of %zu bytes", scrambled.size());
}
void LoggingFeatures::plainClipboardReceived(const std::string& latin1) {
    Log::write("session event not taken: clipboard text of %zu bytes", latin1.size());
}
// The code is padded to eight hex digits: 31 is logged as 0x0000001F.
void LoggingFeatures::fileCommand(uint32_t code, const std::vector<uint8_t>& body) {
    Log::write("session event not taken: file command 0x%08X with %zu bytes", code, body.size());
}

}  // namespace rurovaz::viewer
