#pragma once

#include <filesystem>

// Where the launcher leaves the viewer's sealed argument text: this path inside
// the common application-data folder. Each side joins it with that folder.
namespace rurovaz::hand_over {

inline constexpr const char* kMakerFolder = "Brindlecom";
inline constexpr const char* kFileName = "QORAOpt.bin";

inline std::filesystem::path placeIn(const std::filesystem::path& commonAppDataFolder) {
    return commonAppDataFolder / kMakerFolder / kFileName;
}

}  // namespace rurovaz::hand_over
