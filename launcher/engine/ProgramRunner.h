#pragma once

#include <string_view>

namespace rurovaz::launcher {

// How the launcher starts and ends the programs beside it (viewer, file
// module). Apart so that tests can see what would be started.
class ProgramRunner {
public:
    virtual ~ProgramRunner() = default;

    // Starts a program of the program folder; throws Exception on failure.
    virtual void start(std::string_view programName, std::string_view commandLine) = 0;
    // Ends the first process of that image name; false when none was ended.
    virtual bool terminateFirstByImageName(std::string_view programName) = 0;
};

// The real thing: platform program start and process list.
class SystemProgramRunner final : public ProgramRunner {
public:
    void start(std::string_view programName, std::string_view commandLine) override;
    bool terminateFirstByImageName(std::string_view programName) override;
};

}  // namespace rurovaz::launcher
