#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "platform/ipc/NamedPipe.h"
#include "viewer/core/LauncherEvents.h"
#include "viewer/core/ViewerArguments.h"

namespace rurovaz::viewer {

// The viewer's end of the launcher pipe: the check-in at start-up,
// then kept open for the whole session; closing it tells the launcher the
// session has ended.
class LauncherPipe final : public LauncherCheckIn {
public:
    bool checkIn(const std::string& pipeId, const std::string& sessionId) override;
    void close();
    bool isOpen() const;

private:
    bool open(const std::string& pipeName, const char* failureFormat);

    mutable std::mutex mutex_;
    std::unique_ptr<platform::PipeClient> pipe_;
};

// Event codes to the launcher's window, sent and waited for.
class LauncherWindow final : public LauncherEvents {
public:
    void notify(uint32_t code) override;
};

}  // namespace rurovaz::viewer
