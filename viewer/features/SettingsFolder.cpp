/*
 * Finds the settings folder on a helper thread, so that a slow lookup delays the caller by no more
 * than a fixed wait, and moves an older settings file to its new place. The constructor starts the
 * thread, which stores its result under the mutex and then sets the event that await() waits on.
 * An empty result stands for failure, and await() answers it, like a time-out, with the program's
 * folder.
 */
#include "viewer/features/SettingsFolder.h"

#include <cerrno>
#include <system_error>

#include "common/core/Log.h"
#include "viewer/features/RemoteSettings.h"

namespace rurovaz::viewer {

class SettingsFolder::Finder final : public Thread {
public:
    Finder(Lookup lookup, SettingsFolder& owner) : lookup_(std::move(lookup)), owner_(owner) {}
    ~Finder() override { stopAndJoin(); }

protected:
    void run() override {
        std::filesystem::path folder;
        try {
            folder = lookup_() / RemoteSettings::kFolderName;
            std::error_code error;
            std::filesystem::create_directories(folder, error);
            if (error) {
                Log::write("settings folder %s not made: %s", folder.c_str(), error.message().c_str());
                folder.clear();
            }
        } catch (const std::exception& e) {
            Log::write("settings folder not found: %s", e.what());
            folder.clear();
        }
        {
            std::lock_guard<std::mutex> guard(owner_.mutex_);
            // Stored before the event is set, so a caller that wakes from the wait finds the
            // result in place.
            owner_.found_ = folder;
        }
        owner_.done_.set();
    }

private:
    Lookup lookup_;
    SettingsFolder& owner_;
};

SettingsFolder::SettingsFolder(Lookup lookup, std::filesystem::path programFolder, Clock& clock)
    : programFolder_(std::move(programFolder)),
      clock_(clock),
      done_(Event::Reset::Manual, clock),
      finder_(std::make_unique<Finder>(std::move(lookup), *this)) {
    finder_->resume();
}

// Joins the thread while the mutex, the result and the event it uses still exist.
SettingsFolder::~SettingsFolder() { finder_.reset(); }

std::filesystem::path SettingsFolder::await() {
    if (!done_.wait(kLookupLimit)) {
        Log::write("SHGetFolderPath() 함수 블로킹 걸렸다 쓰레드 강제 종료 시킨다.");
        return programFolder_;
    }
    std::lock_guard<std::mutex> guard(mutex_);
    return found_ && !found_->empty() ? *found_ : programFolder_;
}

void moveOlderSettings(const std::filesystem::path& userAppData, const std::filesystem::path& settingsFile) {
    if (userAppData.empty()) {
        Log::write("Error Code = %d", ENOENT);
        return;
    }
    const std::filesystem::path older = userAppData / "Brindlecom" / "QORA" / "QORASetting.ini";
    std::error_code error;
    // With an error code this check does not throw; a missing file or a failed check means there
    // is nothing to move.
    if (!std::filesystem::is_regular_file(older, error)) {
        return;
    }
    std::filesystem::rename(older, settingsFile, error);
    // A rename cannot cross file systems, so this one error leads to a copy; the older file stays
    // when the copy fails.
    if (error == std::errc::cross_device_link) {
        // Another file system: copied over the new file, then the older one removed.
        error.clear();
        if (std::filesystem::copy_file(older, settingsFile, std::filesystem::copy_options::overwrite_existing, error)) {
            std::filesystem::remove(older, error);
        }
    }
    if (error) {
        Log::write("Move File 실패 %d", error.value());
    }
    Log::write("Src Path : %s , Dst Path : %s", older.c_str(), settingsFile.c_str());
}

}  // namespace rurovaz::viewer
