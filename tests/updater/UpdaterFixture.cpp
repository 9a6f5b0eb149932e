/*
 * Sets up what the updater tests share: file helpers, hand-built gateway bytes, and a fixture with
 * an installed viewer and two local servers. The constructor prepares everything but the gateway,
 * whose answer differs from test to test and is supplied through startGateway.
 */
#include "tests/updater/UpdaterFixture.h"

#include <fstream>
#include <sstream>

#include "platform/registry/RegistryStore.h"
#include "platform/system/ProgramFolder.h"

namespace rurovaz::test {

// "hi" gives 02 00 00 00, then 'h' XOR key[0] and 'i' XOR key[1]; the key repeats when the text is
// longer. The key must not be empty, as its length is the divisor.
std::string frameByHand(const ServiceSettings& settings, const std::string& text) {
    const uint32_t n = static_cast<uint32_t>(text.size());
    std::string out{static_cast<char>(n & 0xFF), static_cast<char>((n >> 8) & 0xFF),
                    static_cast<char>((n >> 16) & 0xFF), static_cast<char>((n >> 24) & 0xFF)};
    const std::string& key = settings.scramblerKey;
    for (size_t i = 0; i < text.size(); ++i) {
        out.push_back(static_cast<char>(text[i] ^ key[i % key.size()]));
    }
    return out;
}

std::string frameHeader(const ServiceSettings& settings, int code) {
    // The code is not padded, so a caller has to pass one of three digits.
    return settings.markers.start + "s0000001" + std::to_string(code);
}

void writeFile(const std::filesystem::path& file, const std::string& bytes) {
    std::filesystem::create_directories(file.parent_path());
    // The temporary stream closes at the end of the statement, so the bytes are in the file on
    // return.
    std::ofstream(file, std::ios::binary) << bytes;
}

// A file that cannot be opened reads as an empty string.
std::string readFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string programBytes(const std::string& version) {
    // "\x7f" stands apart from "ELF" because the E would otherwise be taken as another hex digit.
    // The NUL after the version is required for the stamp to be found.
    return std::string(
               "\x7f"
               "ELF\2\1\1",
               7) +
           std::string(300, 'x') + "RUROVAZ-FILE-VERSION=" + version + std::string(1, '\0') + std::string(200, 'y');
}

UpdaterTest::UpdaterTest() {
    settings_ = ServiceSettings::load(ServiceSettings::locate(platform::programFolder()));
    settings_.gatewayServer = "127.0.0.1";
    webServer_ = std::make_unique<sim::WebSim>(webDir_.path());
    settings_.webServer = webServer_->baseUrl();
    writeFile(folder_.viewerFile(), programBytes(kInstalledVersion));
    writeLocalList("[0.0.0.0]\r\ncount=1\r\nF0=Veskor|" + std::to_string(programBytes(kInstalledVersion).size()) +
                   "\r\n");
}

void UpdaterTest::startGateway(const std::string& updateUrl, const std::string& newestVersion) {
    sim::GatewayScript script;
    script.updateUrl = updateUrl;
    script.newestVersion = newestVersion;
    // Order matters: the simulator must be running before its port is known, and the port must be
    // in the settings before the lookup is built from them.
    gatewaySim_ = std::make_unique<sim::GatewaySim>(settings_, std::move(script), "127.0.0.1");
    settings_.ports.gateway = gatewaySim_->server().port();
    gateway_ = std::make_unique<service::GatewayLookup>(
        settings_, platform::RegistryStore(dataDir_.path() / "registry.ini"), service::GatewayListReading::WholeText);
    gateway_->loadGatewayAddress();
}

std::string UpdaterTest::webHostPort() const { return "127.0.0.1:" + std::to_string(webServer_->port()); }

std::vector<std::string> UpdaterTest::gatewayFramesRaw() const {
    std::vector<std::string> raw;
    for (const sim::RecordedFrame& frame : gatewaySim_->server().frames()) {
        raw.push_back(frame.raw);
    }
    return raw;
}

}  // namespace rurovaz::test
