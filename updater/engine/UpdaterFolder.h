#pragma once

#include <filesystem>
#include <string_view>

namespace rurovaz::updater {

// The updater's fixed names; every file it reads or writes lies in its own folder.
inline constexpr std::string_view kLauncherProgram = "Lanmara.exe";
inline constexpr std::string_view kViewerProgram = "Veskor.exe";
inline constexpr std::string_view kUpdateListName = "clientupdatelist.ini";
inline constexpr std::string_view kTempFolderName = "tmp_down";
// Agent names the web server sees.
inline constexpr std::string_view kGatewayListAgent = "gateWayServer";
inline constexpr std::string_view kDownloadAgent = "qoraDown";
// The version a machine without a valid installation reports.
inline constexpr std::string_view kNoVersion = "0.0.0.0";

// The updater's folder and the paths of its fixed files in it.
class UpdaterFolder {
public:
    explicit UpdaterFolder(std::filesystem::path folder) : folder_(std::move(folder)) {}

    const std::filesystem::path& path() const { return folder_; }
    // The viewer's file, whose version is the installed version.
    std::filesystem::path viewerFile() const;
    std::filesystem::path updateList() const { return folder_ / kUpdateListName; }
    std::filesystem::path tempFolder() const { return folder_ / kTempFolderName; }

private:
    std::filesystem::path folder_;
};

}  // namespace rurovaz::updater
