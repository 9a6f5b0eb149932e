/*
 * Forwards program starts and process ends to the platform layer and keeps no state; the
 * platform's count of ended processes is reduced to true or false.
 */
#include "launcher/engine/ProgramRunner.h"

#include "platform/system/Processes.h"
#include "platform/system/ProgramStart.h"

namespace rurovaz::launcher {

void SystemProgramRunner::start(std::string_view programName, std::string_view commandLine) {
    platform::startProgramWithCommandLine(programName, commandLine);
}

bool SystemProgramRunner::terminateFirstByImageName(std::string_view programName) {
    return platform::terminateProcessesByImageName(programName, platform::MatchingProcesses::FirstOnly) > 0;
}

}  // namespace rurovaz::launcher
