#pragma once

#include <filesystem>
#include <string>
#include <vector>

// The roots a user browses, standing in for a drive list: the system's root,
// the home folder and the mounted media.
namespace rurovaz::platform {

enum class DriveKind { System, Fixed, Removable };

struct DriveRoot {
    std::string path;  // ends in "/"
    DriveKind kind;

    bool operator==(const DriveRoot&) const = default;
};

// Where the roots are found. Kept apart from the rules so that they can be checked with any values.
struct DriveSources {
    std::string home;
    // Folders whose sub-folders are mounted media, such as /media/<user>.
    std::vector<std::filesystem::path> mediaFolders;

    static DriveSources current();
};

// "/" first, then the home folder (unless it is "/" or unknown), then each
// sub-folder of the media folders, sorted within each.
std::vector<DriveRoot> driveRoots(const DriveSources& sources);
std::vector<DriveRoot> driveRoots();

}  // namespace rurovaz::platform
