#pragma once

#include <atomic>

#include "common/core/Clock.h"
#include "common/core/Thread.h"
#include "common/core/WindowSink.h"
#include "common/settings/ServiceSettings.h"
#include "service/GatewayLookup.h"
#include "updater/engine/UpdateList.h"
#include "updater/engine/UpdaterFolder.h"
#include "updater/engine/VersionQuery.h"

namespace rurovaz::updater {

// One update attempt: ask the gateway, and when a newer version exists show
// the window, download the list and every file it names into "tmp_down", and
// install them only when every one arrived whole. A file below a sub-folder is
// neither downloaded nor installed (see UpdateFile::inSubFolder). The window
// is closed at the end whatever happened.
class UpdateRun {
public:
    enum class Outcome {
        UpToDate,          // the window never showed
        NoUpdateAddress,   // no gateway or no usable answer; the window never showed
        ListFailed,        // the list could not be fetched or read; nothing installed
        NothingToInstall,  // a count of 0 or less
        DownloadFailed,    // a file failed; nothing installed, "tmp_down" removed
        Installed,         // every file installed (failed copies were logged)
        Cancelled,
    };

    UpdateRun(const ServiceSettings& settings, UpdaterFolder folder, service::GatewayLookup& gateway,
              WindowSink& window, Clock& clock = Clock::system());

    // Runs the attempt, then posts kClose.
    Outcome execute();
    // From any thread: the running download stops and nothing is installed.
    void cancel() { cancelled_ = true; }

private:
    Outcome attempt();
    Outcome downloadAndInstall(const VersionAnswer& answer);
    bool downloadFiles(const VersionAnswer& answer, const UpdateList& list);

    const ServiceSettings& settings_;
    UpdaterFolder folder_;
    service::GatewayLookup& gateway_;
    WindowSink& window_;
    Clock& clock_;
    std::atomic<bool> cancelled_{false};
};

const char* outcomeName(UpdateRun::Outcome outcome);

// The update thread: one UpdateRun; a stop cancels it.
class UpdateThread : public Thread {
public:
    explicit UpdateThread(UpdateRun& run) : run_(run) {}
    ~UpdateThread() override { stopAndJoin(); }

    UpdateRun::Outcome outcome() const { return outcome_.load(); }

protected:
    void run() override { outcome_ = run_.execute(); }
    void onStop() override { run_.cancel(); }

private:
    UpdateRun& run_;
    std::atomic<UpdateRun::Outcome> outcome_{UpdateRun::Outcome::Cancelled};
};

}  // namespace rurovaz::updater
