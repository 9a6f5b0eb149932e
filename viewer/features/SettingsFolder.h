#pragma once

#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>

#include "common/core/Clock.h"
#include "common/core/Thread.h"

namespace rurovaz::viewer {

// Where "RemoteSetting.ini" lives: the "QORA" folder under the common data folder, looked up and created on a
// start-up thread of its own. A lookup that has not answered within 100 ms (on the clock) is given up and the
// viewer's own folder is used; so is it when the folder cannot be made.
class SettingsFolder {
public:
    static constexpr Clock::Duration kLookupLimit = std::chrono::milliseconds(100);
    // The common data folder; may block.
    using Lookup = std::function<std::filesystem::path()>;

    SettingsFolder(Lookup lookup, std::filesystem::path programFolder, Clock& clock = Clock::system());
    // Waits for the start-up thread, however long its lookup takes.
    ~SettingsFolder();
    SettingsFolder(const SettingsFolder&) = delete;
    SettingsFolder& operator=(const SettingsFolder&) = delete;

    // Waits up to the limit for the start-up thread; the folder it made, else the program's folder.
    std::filesystem::path await();

private:
    class Finder;

    std::filesystem::path programFolder_;
    Clock& clock_;
    std::mutex mutex_;
    std::optional<std::filesystem::path> found_;  // set by the thread: the folder, or empty when it failed
    Event done_;
    std::unique_ptr<Finder> finder_;
};

// The older file "Brindlecom/QORA/QORASetting.ini" under the user's application-data folder (the XDG
// configuration folder): when it exists it is moved over `settingsFile`, replacing it. Logs
// "Move File 실패 %d" on failure, then "Src Path : %s , Dst Path : %s"; an empty `userAppData` logs
// "Error Code = %d".
void moveOlderSettings(const std::filesystem::path& userAppData, const std::filesystem::path& settingsFile);

}  // namespace rurovaz::viewer
