#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace rurovaz::platform {

// What the folder rules read from the process environment. Kept apart from
// the rules so that they can be checked with any values.
struct FolderEnvironment {
    std::string home;           // $HOME, else the password database's home folder
    std::string dataDir;        // $RUROVAZ_DATA_DIR
    std::string xdgDataHome;    // $XDG_DATA_HOME
    std::string xdgConfigHome;  // $XDG_CONFIG_HOME

    static FolderEnvironment current();
};

// The machine-wide application-data folder: $RUROVAZ_DATA_DIR, else
// $XDG_DATA_HOME, else ~/.local/share. Programs add their own sub-folder.
std::filesystem::path commonAppDataFolder(const FolderEnvironment& environment);
std::filesystem::path commonAppDataFolder();

// The user's configuration folder: $XDG_CONFIG_HOME, else ~/.config. The
// user's application-data folder is this one, so that it stays apart from the
// machine-wide folder.
std::filesystem::path userConfigFolder(const FolderEnvironment& environment);

enum class UserFolder { Desktop, Documents, Pictures, Videos, AppData };

// The user's folders as named by the XDG user-directories file
// (user-dirs.dirs). Lines look like XDG_DESKTOP_DIR="$HOME/Desktop" or hold an
// absolute path; anything else is ignored, and a folder the file does not name
// falls back to $HOME/Desktop, $HOME/Documents, $HOME/Pictures or $HOME/Videos.
class UserDirs {
public:
    static UserDirs parse(std::string_view text, const FolderEnvironment& environment);
    // Reads user-dirs.dirs from the user's configuration folder (missing: fallbacks only).
    static UserDirs load(const FolderEnvironment& environment);

    std::filesystem::path folder(UserFolder which) const;

private:
    std::filesystem::path desktop_;
    std::filesystem::path documents_;
    std::filesystem::path pictures_;
    std::filesystem::path videos_;
    std::filesystem::path appData_;
};

// The current user's folder, from the real environment.
std::filesystem::path userFolder(UserFolder which);

}  // namespace rurovaz::platform
