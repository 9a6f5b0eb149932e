/*
 * Runs a PulseAudio daemon whose script, socket and log lie in a folder of its own, and builds the
 * environment that clients need to reach it. The constructor lays out folders and files, starts
 * the daemon, then waits for its socket; started() reports the outcome. The destructor ends the
 * daemon before the folder object goes.
 */
#include "tests/support/PrivatePulseServer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "tests/support/Eventually.h"

namespace rurovaz::test {

std::optional<std::filesystem::path> PrivatePulseServer::daemon() {
    std::istringstream path(std::getenv("PATH") != nullptr ? std::getenv("PATH") : "/usr/bin:/bin");
    std::string folder;
    while (std::getline(path, folder, ':')) {
        const std::filesystem::path candidate = std::filesystem::path(folder) / "pulseaudio";
        if (::access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    return std::nullopt;
}

PrivatePulseServer::PrivatePulseServer(const std::string& script) {
    const std::optional<std::filesystem::path> program = daemon();
    // Without an installed daemon the object stays empty: started() is false, and the address and
    // client environment are blank.
    if (!program) {
        return;
    }
    for (const char* folder : {"pulse", "run", "home"}) {
        std::filesystem::create_directory(root_.path() / folder);
        ::chmod((root_.path() / folder).c_str(), 0700);
    }
    const std::filesystem::path socket = root_.path() / "pulse" / "native";
    // The stream is a temporary, closed at the end of the statement, so the script is complete
    // before the daemon reads it.
    std::ofstream(root_.path() / "test.pa")
        << "load-module module-native-protocol-unix auth-anonymous=1 socket=" << socket.string() << "\n"
        << script;
    // PortAudio plays through ALSA; this makes ALSA's default device the PulseAudio server.
    std::ofstream(root_.path() / "home" / ".asoundrc") << "pcm.!default { type pulse }\nctl.!default { type pulse }\n";
    address_ = "unix:" + socket.string();
    clientEnvironment_ = {{"HOME", (root_.path() / "home").string()},
                          {"XDG_RUNTIME_DIR", (root_.path() / "run").string()},
                          {"PULSE_SERVER", address_}};
    std::map<std::string, std::string> daemonEnvironment = clientEnvironment_;
    daemonEnvironment["XDG_RUNTIME_DIR"] = (root_.path() / "pulse").string();
    daemonEnvironment["PULSE_RUNTIME_PATH"] = (root_.path() / "pulse").string();
    // -n skips the default script and -F loads test.pa instead; an idle time of -1 keeps the
    // daemon running without clients.
    daemon_ = std::make_unique<ChildProcess>(
        *program, ChildOptions{.arguments = {"-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no", "-F",
                                             (root_.path() / "test.pa").string()},
                               .environment = daemonEnvironment,
                               .outputFile = root_.path() / "pulseaudio.log",
                               .errorsWithOutput = true});
    started_ = daemon_->pid() > 0 && eventually([&] { return std::filesystem::exists(socket); });
}

PrivatePulseServer::~PrivatePulseServer() {
    if (daemon_) {
        // A daemon that outlasts the wait is killed by its ChildProcess, which is destroyed before
        // root_ because it is declared after it.
        daemon_->terminate();
        daemon_->waitExit();
    }
}

std::string PrivatePulseServer::log() const {
    std::ifstream file(root_.path() / "pulseaudio.log");
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

}  // namespace rurovaz::test
