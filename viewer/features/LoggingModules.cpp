/*
 * Answers each of the three module commands with a log line and starts no program, so choosing
 * them changes nothing.
 */
#include "viewer/features/LoggingModules.h"

#include "common/core/Log.h"

namespace rurovaz::viewer {

void LoggingSessionModules::fileTransfer() { Log::write("module links pending: file transfer"); }
void LoggingSessionModules::toggleRemoteSound() { Log::write("module links pending: remote sound"); }
void LoggingSessionModules::toggleVoiceChat() { Log::write("module links pending: voice chat"); }

}  // namespace rurovaz::viewer
