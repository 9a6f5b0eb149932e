/*
 * Sets up the surroundings of a launcher connection under test: loopback ports, simulated servers,
 * a registry file and a recorder in place of real program starts. The constructor points the
 * settings at ports where nothing listens, startServers() replaces those of the gateway and main
 * server with the simulators' own, and makeConnection() gathers everything into context_ for the
 * connection. A test that needs the servers therefore starts them first. The frame helpers build
 * the expected bytes without the program's own framing code, so an error there cannot cancel
 * itself out.
 */
#include "tests/launcher/LauncherFixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

#include "platform/registry/RegistryStore.h"
#include "platform/system/ProgramFolder.h"

namespace rurovaz::test {
namespace {

const std::string kScramblerKey = "K%u^w&p!d]n{y#c=b*gQ";
const std::string kStartMarker = "<<RUROVAZ-RELAY-01>>";

}  // namespace

// The length counts the text alone and is not scrambled: 300 characters give the bytes 2C 01 00
// 00. The first marker character '<' (3C) XOR 'K' (4B) then follows as 77.
std::string frameByHand(const std::string& text) {
    const uint32_t n = static_cast<uint32_t>(text.size());
    std::string out{static_cast<char>(n & 0xFF), static_cast<char>((n >> 8) & 0xFF),
                    static_cast<char>((n >> 16) & 0xFF), static_cast<char>((n >> 24) & 0xFF)};
    for (size_t i = 0; i < text.size(); ++i) {
        // The key position counts from the start of the text, not of the frame. As the marker is
        // 20 characters long, the field after it begins at the key's first character again.
        out.push_back(static_cast<char>(text[i] ^ kScramblerKey[i % 20]));
    }
    return out;
}

// Marker, field and code take 20 + 8 + 3 = 31 characters, so without items the framed text is 35
// bytes long.
std::string commandText(const std::string& items) { return kStartMarker + "s0000001" + "664" + items; }

// A refused start throws before anything is recorded, so starts() lists accepted ones only. The
// lock is released before the notification so that a woken waiter can take it at once.
void RecordingProgramRunner::start(std::string_view programName, std::string_view commandLine) {
    if (failing_) {
        throw Exception("start refused by the test");
    }
    {
        std::lock_guard<std::mutex> guard(mutex_);
        starts_.push_back({std::string(programName), std::string(commandLine)});
    }
    changed_.notify_all();
}

// Reports success whatever the name, as if such a process had been found and ended.
bool RecordingProgramRunner::terminateFirstByImageName(std::string_view programName) {
    std::lock_guard<std::mutex> guard(mutex_);
    terminated_.emplace_back(programName);
    return true;
}

std::vector<RecordingProgramRunner::Start> RecordingProgramRunner::starts() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return starts_;
}

std::vector<std::string> RecordingProgramRunner::terminated() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return terminated_;
}

// Starts recorded before the call count too. The result is false only if there are still fewer
// than `count` when the limit runs out.
bool RecordingProgramRunner::awaitStarts(size_t count, std::chrono::milliseconds limit) const {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return starts_.size() >= count; });
}

LauncherTest::LauncherTest() {
    settings_ = ServiceSettings::load(ServiceSettings::locate(platform::programFolder()));
    settings_.ports.agent = freeLoopbackPort();
    // Nothing listens there unless a test says so.
    settings_.ports.main = freeLoopbackPort();
    settings_.ports.gateway = freeLoopbackPort();
    settings_.gatewayServer = "127.0.0.1";
    settings_.webServer = "http://127.0.0.1:" + std::to_string(freeLoopbackPort()) + "/";
}

LauncherTest::~LauncherTest() {
    main_.reset();
    gateway_.reset();
}

// Each simulator's real port goes back into settings_ as soon as it is known, so the gateway is
// built from settings that already hold the main server's port.
void LauncherTest::startServers(sim::MainServerScript mainScript, sim::GatewayScript gatewayScript) {
    main_ = std::make_unique<sim::MainServerSim>(settings_, std::move(mainScript));
    settings_.ports.main = main_->server().port();
    gateway_ = std::make_unique<sim::GatewaySim>(settings_, std::move(gatewayScript), "127.0.0.1");
    settings_.ports.gateway = gateway_->server().port();
    storeGateway("127.0.0.1");
}

std::unique_ptr<launcher::CMainServerConnection> LauncherTest::makeConnection(const std::string& viewerFile,
                                                                              launcher::ProgramRunner* programs) {
    // clock_ and daemonWaitLimit_ are read here, so a test changes them before this call. A second
    // call destroys the context that an earlier connection was given; reset that connection first.
    context_ = std::make_unique<launcher::LauncherContext>(launcher::LauncherContext{
        window_, settings_, platform::RegistryStore(dataDir_.path() / "registry.ini"), programs ? *programs : programs_,
        *clock_, dataDir_.path() / "Brindlecom" / "QORAOpt.bin", [] { return std::string(kLocalAddress); }, "127.0.0.1",
        daemonWaitLimit_});
    return std::make_unique<launcher::CMainServerConnection>(*context_, launcher::CMainServerConnection::kServiceType,
                                                             viewerFile);
}

std::optional<std::string> LauncherTest::storedGateway() const {
    return platform::RegistryStore(dataDir_.path() / "registry.ini").readString("Software\\Brindlecom\\RUROVaz", "IP");
}

void LauncherTest::storeGateway(const std::string& address) {
    platform::RegistryStore(dataDir_.path() / "registry.ini")
        .writeString("Software\\Brindlecom\\RUROVaz", "IP", address);
}

// Needs startServers() first, since main_ is null until then.
std::vector<std::string> LauncherTest::mainFramesRaw() {
    std::vector<std::string> raw;
    for (const sim::RecordedFrame& frame : main_->server().frames()) {
        raw.push_back(frame.raw);
    }
    return raw;
}

bool LauncherTest::awaitLog(const std::string& text) { return log_.awaitMessage(text); }

// A failed ASSERT leaves only this function, and the calling test runs on.
void LauncherTest::awaitMainFrames(size_t count) {
    ASSERT_TRUE(main_->server().awaitFrames(count))
        << "the main server got " << main_->server().frames().size() << " frames, not " << count;
}

}  // namespace rurovaz::test
