#pragma once

#include <ctime>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/system/Folders.h"
#include "viewer/features/FrameImage.h"

namespace rurovaz::viewer {

// What the save dialog is opened with.
struct SaveRequest {
    std::filesystem::path startFolder;
    std::string fileName;
    std::string filter;         // "PNG File(*.PNG)"
    std::string defaultSuffix;  // "png"
};

// The desktop's side of pictures and movies, on the window thread: the save dialog owned by the view window (it
// asks before overwriting), writing a picture file and opening a folder with the desktop's handler.
class CaptureDesktop {
public:
    virtual ~CaptureDesktop() = default;
    // Nothing when the operator cancels.
    virtual std::optional<std::filesystem::path> askSavePath(const SaveRequest& request) = 0;
    // False when the file could not be written.
    virtual bool writePicture(const FrameImage& image, const std::filesystem::path& path) = 0;
    virtual void openFolder(const std::filesystem::path& folder) = 0;
};

// One of the settings file's last-folder options ("shot" for pictures, "record" for movies), kept by the settings
// side. On the window thread.
class FolderOption {
public:
    virtual ~FolderOption() = default;
    // False until the settings folder is ready.
    virtual bool settingsReady() const = 0;
    // The stored folder, or "none" while nothing was chosen.
    virtual std::string value() const = 0;
    virtual void store(const std::string& folder) = 0;
};

// Where a save dialog starts when the option names no folder.
struct CaptureFolders {
    std::filesystem::path userFolder;     // the user's pictures or videos folder (XDG)
    std::filesystem::path programFolder;  // the viewer's own folder

    static CaptureFolders current(platform::UserFolder which);
};

// "remote_%d%02d%02d_%02d%02d%02d.<extension>" from the local date and time.
std::string captureFileName(const std::tm& local, const std::string& extension);

// The option's folder when it names one; otherwise, once the settings are ready, the user's folder when it exists
// (else `missingLog` is written and the program's folder used); before that the program's folder. `missingLog` is
// a printf format taking the error number.
std::filesystem::path saveStartFolder(const FolderOption& option, const CaptureFolders& folders,
                                      const char* missingLog);

// The chosen file's folder as the option keeps it, with its trailing separator.
std::string folderOptionValue(const std::filesystem::path& chosenFile);

}  // namespace rurovaz::viewer
