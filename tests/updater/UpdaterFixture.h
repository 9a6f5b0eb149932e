#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "common/settings/ServiceSettings.h"
#include "service/GatewayLookup.h"
#include "tests/support/LogCapture.h"
#include "tests/support/RecordingWindowSink.h"
#include "tests/support/TempDir.h"
#include "tools/service-sim/ServerSims.h"
#include "tools/service-sim/WebSim.h"
#include "updater/engine/UpdaterFolder.h"

namespace rurovaz::test {

// The bytes of a gateway frame carrying `text` (marker, fixed field, code,
// body), built from the layout: 4-byte little-endian length, then each byte
// XORed with the scrambler key of the settings.
std::string frameByHand(const ServiceSettings& settings, const std::string& text);
// Marker, fixed field and the code as three digits.
std::string frameHeader(const ServiceSettings& settings, int code);

// Writes `bytes` to `file`, making its folders.
void writeFile(const std::filesystem::path& file, const std::string& bytes);
std::string readFile(const std::filesystem::path& file);

// A program file carrying a version stamp amid other bytes.
std::string programBytes(const std::string& version);

// A program folder with a viewer of version 1.2.0.0 and a valid local list, a
// web server serving `web()`, and a gateway answering the version query as
// scripted; the gateway address comes from the settings' default.
class UpdaterTest : public ::testing::Test {
protected:
    static constexpr const char* kInstalledVersion = "1.2.0.0";

    UpdaterTest();

    // Starts the gateway; an update address without a scheme gets this web server's host and port.
    void startGateway(const std::string& updateUrl, const std::string& newestVersion);
    std::string webHostPort() const;
    // The frames the gateway received, bytes as sent.
    std::vector<std::string> gatewayFramesRaw() const;

    // The local list saying which files the installation holds.
    void writeLocalList(const std::string& text) { writeFile(folder_.updateList(), text); }

    const std::filesystem::path& web() const { return webDir_.path(); }
    service::GatewayLookup& gateway() { return *gateway_; }

    LogCapture log_;
    TempDir programDir_;
    TempDir webDir_;
    TempDir dataDir_;
    updater::UpdaterFolder folder_{programDir_.path()};
    ServiceSettings settings_;
    std::unique_ptr<sim::WebSim> webServer_;
    std::unique_ptr<sim::GatewaySim> gatewaySim_;
    std::unique_ptr<service::GatewayLookup> gateway_;
    RecordingWindowSink window_;
};

}  // namespace rurovaz::test
