#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace rurovaz {
class IniFile;
}

// The file-manager window's files in the common application-data folder: its
// size and layout (GUI.ini), the folder it showed last (fileTInfo.ini) and the
// files another program asks it to preselect (dropfiles.ini).
namespace rurovaz::tobrel {

struct WindowGeometry {
    std::optional<int> width, height;
    std::optional<int> x, y;
    std::array<int, 3> clientColumns{120, 90, 120};
    std::array<int, 3> remoteColumns{120, 90, 120};
    std::optional<int> clientPaneWidth;   // [CENTER] LEFT
    std::optional<int> clientTreeHeight;  // [LEFT] TOP
    std::optional<int> remoteTreeHeight;  // [RIGHT] TOP
};

class WindowSettings {
public:
    explicit WindowSettings(std::filesystem::path dataFolder) : dataFolder_(std::move(dataFolder)) {}

    // "Brindlecom/TobrelFile/GUI.ini" when it exists (then deleted), else "TobrelFile/GUI.ini".
    WindowGeometry readGeometry() const;
    void writeGeometry(const WindowGeometry& geometry) const;
    void writeLastFolder(const std::string& path) const;

    // The first of the three dropfiles.ini found, read and deleted: the folder
    // (without trailing separator) and the full paths of its files; nothing when
    // there is none or "filecount" is not above 0.
    struct DropFiles {
        std::string folder;
        std::vector<std::string> files;
    };
    std::optional<DropFiles> takeDropFiles() const;

    // What readGeometry() and takeDropFiles() take from a file's text, from a text already read.
    static WindowGeometry geometryIn(const IniFile& gui);
    static std::optional<DropFiles> dropFilesIn(const IniFile& drop);

    std::filesystem::path guiFile() const { return dataFolder_ / "TobrelFile" / "GUI.ini"; }
    std::filesystem::path olderGuiFile() const { return dataFolder_ / "Brindlecom" / "TobrelFile" / "GUI.ini"; }
    std::filesystem::path lastFolderFile() const { return dataFolder_ / "TobrelFile" / "fileTInfo.ini"; }
    std::vector<std::filesystem::path> dropFilesPlaces() const;

private:
    std::filesystem::path dataFolder_;
};

// A stored window coordinate: at or beyond the screen's extent less 10, or at
// most 0, it is replaced by half the screen's extent.
int placedCoordinate(int stored, int screenExtent);

}  // namespace rurovaz::tobrel
