/*
 * Runs one update attempt and reports it to the window by posted messages. execute wraps attempt,
 * which asks for a newer version and, if there is one, goes on to downloadAndInstall: first the
 * list, then its files into the temp folder, and installation only after downloadFiles has
 * returned true. The window gets kShow before the download, kTotalRange and then kFileStarted for
 * each file fetched, progress and speed in between, and kClose at the end of execute. cancelled_
 * is looked at after the version query and during the transfers of listed files.
 */
#include "updater/engine/UpdateRun.h"

#include <chrono>
#include <memory>

#include "common/core/Log.h"
#include "updater/engine/Download.h"
#include "updater/engine/Installer.h"
#include "updater/engine/UpdaterMessages.h"

namespace rurovaz::updater {
namespace {

constexpr uint64_t kKilobyte = 1024;

// Whole kilobytes, rounded down: 2500 bytes give 2. Ranges and file positions add 1, so that file
// runs up to 3 and an empty one still has a range of 1.
int64_t barValue(uint64_t bytes) { return static_cast<int64_t>(bytes / kKilobyte); }

}  // namespace

const char* outcomeName(UpdateRun::Outcome outcome) {
    switch (outcome) {
        case UpdateRun::Outcome::UpToDate:
            return "up to date";
        case UpdateRun::Outcome::NoUpdateAddress:
            return "no update address";
        case UpdateRun::Outcome::ListFailed:
            return "update list failed";
        case UpdateRun::Outcome::NothingToInstall:
            return "nothing to install";
        case UpdateRun::Outcome::DownloadFailed:
            return "download failed";
        case UpdateRun::Outcome::Installed:
            return "installed";
        case UpdateRun::Outcome::Cancelled:
            return "cancelled";
    }
    return "?";
}

UpdateRun::UpdateRun(const ServiceSettings& settings, UpdaterFolder folder, service::GatewayLookup& gateway,
                     WindowSink& window, Clock& clock)
    : settings_(settings), folder_(std::move(folder)), gateway_(gateway), window_(window), clock_(clock) {}

UpdateRun::Outcome UpdateRun::execute() {
    Outcome outcome;
    // Errors the steps below do not turn into an outcome themselves, such as a temp folder that
    // cannot be created, end here, so the window still gets its kClose.
    try {
        outcome = attempt();
    } catch (const std::exception& e) {
        Log::write("update failed: %s", e.what());
        removeTempFolder(folder_);
        outcome = Outcome::DownloadFailed;
    }
    Log::write("update attempt ended: %s", outcomeName(outcome));
    window_.post(WindowMessage{message::kClose, 0, 0, nullptr});
    return outcome;
}

UpdateRun::Outcome UpdateRun::attempt() {
    const std::string installed = installedVersion(folder_);
    Log::write("installed version %s", installed.c_str());
    const VersionAnswer answer = VersionQuery(settings_, gateway_, clock_).ask(installed);
    switch (answer.kind) {
        case VersionAnswer::Kind::UpToDate:
            return Outcome::UpToDate;
        case VersionAnswer::Kind::Unavailable:
            return Outcome::NoUpdateAddress;
        case VersionAnswer::Kind::Update:
            break;
    }
    // A cancel during the version query takes effect here, before the window is shown.
    if (cancelled_) {
        return Outcome::Cancelled;
    }
    window_.post(WindowMessage{message::kShow, 0, 0, nullptr});
    return downloadAndInstall(answer);
}

UpdateRun::Outcome UpdateRun::downloadAndInstall(const VersionAnswer& answer) {
    // A folder left by an earlier attempt may hold anything: start empty.
    removeTempFolder(folder_);
    std::filesystem::create_directories(folder_.tempFolder());
    const std::filesystem::path listFile = folder_.tempFolder() / kUpdateListName;
    UpdateList list;
    try {
        downloadUpdateList(answer.updateUrl + std::string(kUpdateListName), listFile);
        // The whole list is parsed before a listed file is fetched, so one bad entry ends the
        // attempt with the installed files untouched.
        list = UpdateList::read(UpdateList::loadFile(listFile), answer.newVersion);
    } catch (const Exception& e) {
        Log::write("update list not usable: %s", e.what());
        removeTempFolder(folder_);
        return Outcome::ListFailed;
    }
    if (list.count <= 0) {
        removeTempFolder(folder_);
        return Outcome::NothingToInstall;
    }
    if (!downloadFiles(answer, list)) {
        removeTempFolder(folder_);
        // downloadFiles returns false for a failure and for a cancel alike; the flag decides which
        // one is reported.
        return cancelled_ ? Outcome::Cancelled : Outcome::DownloadFailed;
    }
    const int failures = installUpdate(folder_, list);
    if (failures > 0) {
        Log::write("%d files of the update could not be installed", failures);
    }
    removeTempFolder(folder_);
    return Outcome::Installed;
}

bool UpdateRun::downloadFiles(const VersionAnswer& answer, const UpdateList& list) {
    const Clock::TimePoint start = clock_.now();
    window_.post(WindowMessage{message::kTotalRange, barValue(list.totalSize) + 1, 0, nullptr});
    uint64_t doneBytes = 0;
    int64_t shownSpeed = -1;
    for (const UpdateFile& file : list.files) {
        if (file.inSubFolder()) {
            Log::write("%s is in a sub-folder: not downloaded", file.name.c_str());
            continue;
        }
        window_.post(WindowMessage{message::kFileStarted, barValue(file.size) + 1, 0,
                                   std::make_shared<message::FileStarted>(message::FileStarted{file.name})});
        // No real position is -1, so the first call for each file posts its progress. shownSpeed
        // lives outside the loop because the speed covers the whole run.
        int64_t shownBar = -1;
        const auto progress = [&](uint64_t fileBytes) {
            const uint64_t allBytes = doneBytes + fileBytes;
            const int64_t bar = barValue(fileBytes) + 1;
            // Progress is posted only when the shown kilobyte changes, which spares the window a
            // message for each small piece received.
            if (bar != shownBar) {
                shownBar = bar;
                window_.post(WindowMessage{message::kProgress, bar, barValue(allBytes), nullptr});
            }
            const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(clock_.now() - start).count();
            // Average kilobytes per second since the start; the added second avoids a division by
            // zero. 3145728 bytes after 2 seconds give 3145728 / (3 * 1024) = 1024.
            const int64_t speed = static_cast<int64_t>(allBytes / ((static_cast<uint64_t>(seconds) + 1) * kKilobyte));
            if (speed != shownSpeed) {
                shownSpeed = speed;
                window_.post(WindowMessage{message::kSpeed, speed, 0, nullptr});
            }
            // Returning false stops the transfer; downloadListedFile then throws, and the catch
            // below ends the run.
            return !cancelled_.load();
        };
        try {
            downloadListedFile(answer.updateUrl + file.name, folder_.tempFolder() / file.name, file, progress);
        } catch (const Exception& e) {
            Log::write("update stopped: %s", e.what());
            return false;
        }
        // downloadListedFile has checked that the file has exactly this size, so the total matches
        // what was received.
        doneBytes += file.size;
    }
    return true;
}

}  // namespace rurovaz::updater
