#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/settings/ServiceSettings.h"
#include "launcher/engine/CMainServerConnection.h"
#include "launcher/engine/ProgramRunner.h"
#include "tests/support/Eventually.h"
#include "tests/support/LogCapture.h"
#include "tests/support/Loopback.h"
#include "tests/support/ManualClock.h"
#include "tests/support/RecordingWindowSink.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TempDir.h"
#include "tools/service-sim/ServerSims.h"

namespace rurovaz::test {

// The frame a peer must see for `text` (marker, fixed field, code, body),
// built here from the layout: 4-byte little-endian length, then each byte
// XORed with the 20-character key of data/service.ini.
std::string frameByHand(const std::string& text);
// The text of a code-664 command frame with these items, written out.
std::string commandText(const std::string& items);

// Records what the launcher would start or end instead of doing it.
class RecordingProgramRunner : public launcher::ProgramRunner {
public:
    struct Start {
        std::string program;
        std::string commandLine;
    };

    void start(std::string_view programName, std::string_view commandLine) override;
    bool terminateFirstByImageName(std::string_view programName) override;

    std::vector<Start> starts() const;
    std::vector<std::string> terminated() const;
    bool awaitStarts(size_t count, std::chrono::milliseconds limit = std::chrono::seconds(10)) const;
    void failStarts() { failing_ = true; }

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<Start> starts_;
    std::vector<std::string> terminated_;
    std::atomic<bool> failing_{false};
};

// Every launcher test gets its own data folder (hand-over file, registry),
// runtime folder (pipes, windows), service settings with the simulators'
// ports, a recording window and a recording program runner.
class LauncherTest : public ::testing::Test {
protected:
    static constexpr const char* kLocalAddress = "192.168.0.10";

    LauncherTest();
    ~LauncherTest() override;

    // Starts the gateway and main server simulators and points the settings at them.
    void startServers(sim::MainServerScript mainScript = {}, sim::GatewayScript gatewayScript = {});
    // With the recording program runner unless another is given.
    std::unique_ptr<launcher::CMainServerConnection> makeConnection(const std::string& viewerFile = "Veskor.exe",
                                                                    launcher::ProgramRunner* programs = nullptr);
    // The registry's stored gateway address, if any.
    std::optional<std::string> storedGateway() const;
    void storeGateway(const std::string& address);

    // Frames the main server received, bytes as sent.
    std::vector<std::string> mainFramesRaw();
    // Waits for the main server to have `count` frames.
    void awaitMainFrames(size_t count);
    // Bounded poll until a log message holds `text`.
    bool awaitLog(const std::string& text);

    TempDir dataDir_;
    TempDir runtimeDir_;
    ServiceSettings settings_;
    RecordingWindowSink window_;
    RecordingProgramRunner programs_;
    LogCapture log_;
    std::unique_ptr<sim::GatewaySim> gateway_;
    std::unique_ptr<sim::MainServerSim> main_;
    std::unique_ptr<launcher::LauncherContext> context_;
    // Pauses pass at once; time-outs pass only when a test advances this clock.
    ManualClock time_{ManualClock::Pauses::PassAtOnce};
    Clock* clock_ = &time_;
    std::chrono::milliseconds daemonWaitLimit_{10000};

private:
    ScopedEnvironment dataVariable_{"RUROVAZ_DATA_DIR", dataDir_.path().c_str()};
    ScopedEnvironment runtimeVariable_{"XDG_RUNTIME_DIR", runtimeDir_.path().c_str()};
};

}  // namespace rurovaz::test
