#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace rurovaz::viewer {

// Files dropped on the viewer, or a file list on the clipboard (40061), handed to the file module: their bare
// names and their folder go into dropfiles.ini, then the file module is started or brought to the front (40034).
// Folders among the items are skipped. Window thread.
class DropHandOver {
public:
    // `startFileModule` runs 40034.
    DropHandOver(std::filesystem::path commonAppDataFolder, std::function<void()> startFileModule);

    // True when at least one file was written (and the file module asked for).
    bool hand(const std::vector<std::filesystem::path>& items);

private:
    std::filesystem::path dataFolder_;
    std::function<void()> startFileModule_;
};

}  // namespace rurovaz::viewer
