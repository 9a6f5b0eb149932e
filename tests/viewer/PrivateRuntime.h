#pragma once

#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/ipc/WindowEndpoint.h"

#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TempDir.h"

namespace rurovaz::viewer::test {

// Points XDG_RUNTIME_DIR at a fresh folder while it lives, so the pipes and
// windows a test registers (a launcher's "Lanmara" among them) meet no others.
class PrivateRuntime {
public:
    const std::filesystem::path& path() const { return folder_.path(); }

private:
    rurovaz::test::TempDir folder_;
    rurovaz::test::ScopedEnvironment variable_{"XDG_RUNTIME_DIR", folder_.path().c_str()};
};

// A window that keeps the command codes sent to it, as the launcher's window would receive them.
class CommandRecorder : public platform::WindowHandler {
public:
    void onCommand(uint32_t id) override {
        std::lock_guard<std::mutex> guard(mutex_);
        commands_.push_back(id);
    }
    void onUserMessage(uint32_t, int64_t) override {}
    int64_t onCopyData(uint32_t, std::span<const uint8_t>) override { return 0; }
    void onBringToFront() override {}
    void onClose() override {}

    std::vector<uint32_t> commands() const {
        std::lock_guard<std::mutex> guard(mutex_);
        return commands_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<uint32_t> commands_;
};

}  // namespace rurovaz::viewer::test
