#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

namespace rurovaz::test {

// A PulseAudio server of the test's own, on a private runtime folder, ended by its pid when the object goes.
// `script` holds the modules to load besides the native protocol (null sinks and sources).
class PrivatePulseServer {
public:
    // The daemon's path, when it is installed.
    static std::optional<std::filesystem::path> daemon();

    explicit PrivatePulseServer(const std::string& script);
    ~PrivatePulseServer();
    PrivatePulseServer(const PrivatePulseServer&) = delete;
    PrivatePulseServer& operator=(const PrivatePulseServer&) = delete;

    // False when the server's socket did not appear.
    bool started() const { return started_; }
    // "unix:<socket>", for PULSE_SERVER.
    const std::string& address() const { return address_; }
    const std::filesystem::path& root() const { return root_.path(); }
    // What a client of this server runs with: HOME (whose .asoundrc sends ALSA's default device there),
    // XDG_RUNTIME_DIR and PULSE_SERVER.
    const std::map<std::string, std::string>& clientEnvironment() const { return clientEnvironment_; }
    // The daemon's own output.
    std::string log() const;

private:
    TempDir root_;
    std::string address_;
    std::map<std::string, std::string> clientEnvironment_;
    std::unique_ptr<ChildProcess> daemon_;
    bool started_ = false;
};

}  // namespace rurovaz::test
