/*
 * Works out where application data, configuration and the user's own folders lie.
 * FolderEnvironment::current() copies the environment into plain strings, and the folder rules
 * work on those. userFolder() runs the whole chain: take the environment, read user-dirs.dirs from
 * the configuration folder, parse it over the fallbacks and pick one folder. Paths are only
 * computed here; no folder is created or checked for existence.
 */
#include "platform/system/Folders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <optional>

namespace rurovaz::platform {
namespace {

// An unset variable and an empty one come out alike, so callers need only test for empty.
std::string environmentValue(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

// XDG base-directory variables that hold a relative path are to be ignored.
bool usableXdgFolder(const std::string& value) { return !value.empty() && value.front() == '/'; }

// The value of one user-dirs.dirs line: a double-quoted text, backslash
// escaping the next character, "$HOME" allowed only at its start. Returns
// nothing for a value that is neither home-relative nor absolute.
std::optional<std::filesystem::path> parseFolderValue(std::string_view value, const std::filesystem::path& home) {
    if (value.size() < 2 || value.front() != '"') {
        return std::nullopt;
    }
    std::string text;
    size_t position = 1;
    bool closed = false;
    while (position < value.size()) {
        const char c = value[position++];
        if (c == '"') {
            closed = true;
            break;
        }
        // The escaped character is taken as it stands, so a quote after a backslash becomes text
        // instead of ending the value: "a\"b" reads as a"b.
        if (c == '\\' && position < value.size()) {
            text.push_back(value[position++]);
        } else {
            text.push_back(c);
        }
    }
    // The closing quote is required, but whatever follows it on the line is not looked at.
    if (!closed) {
        return std::nullopt;
    }
    constexpr std::string_view homeVariable = "$HOME";
    if (text.starts_with(homeVariable)) {
        std::string_view rest = std::string_view(text).substr(homeVariable.size());
        if (!rest.empty() && rest.front() != '/') {
            return std::nullopt;  // "$HOMEX" is some other variable
        }
        // Appending a path that begins with '/' would replace the home folder instead of extending
        // it, so the slashes go first. With home /home/u, "$HOME//Desktop" leaves `Desktop` and
        // gives /home/u/Desktop, and "$HOME/" gives the home folder itself.
        while (!rest.empty() && rest.front() == '/') {
            rest.remove_prefix(1);
        }
        return rest.empty() ? home : home / rest;
    }
    if (!text.empty() && text.front() == '/') {
        return std::filesystem::path(text);
    }
    return std::nullopt;
}

std::string_view trimBlanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    // A carriage return is dropped at the end only, so files with Windows line ends parse the same
    // way.
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
        text.remove_suffix(1);
    }
    return text;
}

// user-dirs.dirs is a few hundred bytes; anything longer is not read past this.
constexpr std::streamsize kMaxUserDirsFileSize = 64 * 1024;

}  // namespace

FolderEnvironment FolderEnvironment::current() {
    FolderEnvironment environment;
    environment.home = environmentValue("HOME");
    if (environment.home.empty()) {
        if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr && entry->pw_dir != nullptr) {
            environment.home = entry->pw_dir;
        }
    }
    environment.dataDir = environmentValue("RUROVAZ_DATA_DIR");
    environment.xdgDataHome = environmentValue("XDG_DATA_HOME");
    environment.xdgConfigHome = environmentValue("XDG_CONFIG_HOME");
    return environment;
}

std::filesystem::path commonAppDataFolder(const FolderEnvironment& environment) {
    // This variable is taken as it is, even when relative; only the XDG variables must be absolute
    // to count.
    if (!environment.dataDir.empty()) {
        return environment.dataDir;
    }
    if (usableXdgFolder(environment.xdgDataHome)) {
        return environment.xdgDataHome;
    }
    return std::filesystem::path(environment.home) / ".local" / "share";
}

std::filesystem::path commonAppDataFolder() { return commonAppDataFolder(FolderEnvironment::current()); }

std::filesystem::path userConfigFolder(const FolderEnvironment& environment) {
    if (usableXdgFolder(environment.xdgConfigHome)) {
        return environment.xdgConfigHome;
    }
    return std::filesystem::path(environment.home) / ".config";
}

UserDirs UserDirs::parse(std::string_view text, const FolderEnvironment& environment) {
    const std::filesystem::path home = environment.home;
    UserDirs dirs;
    dirs.desktop_ = home / "Desktop";
    dirs.documents_ = home / "Documents";
    dirs.pictures_ = home / "Pictures";
    dirs.videos_ = home / "Videos";
    // This folder is not in the table below, so no line of the file can change it.
    dirs.appData_ = userConfigFolder(environment);

    // The table points into `dirs`, so a matching line overwrites the fallback in place and
    // folders without one keep theirs.
    const std::pair<std::string_view, std::filesystem::path*> names[] = {
        {"XDG_DESKTOP_DIR", &dirs.desktop_},
        {"XDG_DOCUMENTS_DIR", &dirs.documents_},
        {"XDG_PICTURES_DIR", &dirs.pictures_},
        {"XDG_VIDEOS_DIR", &dirs.videos_},
    };
    while (!text.empty()) {
        const size_t end = text.find('\n');
        // A last line without a newline gives npos, which makes substr() take all the rest; `text`
        // then becomes empty and ends the loop.
        const std::string_view line = trimBlanks(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);

        const size_t equals = line.find('=');
        if (line.empty() || line.front() == '#' || equals == std::string_view::npos) {
            continue;
        }
        const std::string_view name = trimBlanks(line.substr(0, equals));
        for (const auto& [knownName, folder] : names) {
            if (name == knownName) {
                // A value that cannot be used leaves the folder as it was. When a name occurs
                // twice, the last usable line wins.
                if (auto value = parseFolderValue(trimBlanks(line.substr(equals + 1)), home)) {
                    *folder = std::move(*value);
                }
            }
        }
    }
    return dirs;
}

UserDirs UserDirs::load(const FolderEnvironment& environment) {
    std::string text;
    if (std::ifstream file(userConfigFolder(environment) / "user-dirs.dirs", std::ios::binary); file) {
        text.resize(static_cast<size_t>(kMaxUserDirsFileSize));
        file.read(text.data(), kMaxUserDirsFileSize);
        // A file shorter than the limit ends the read early, and gcount() tells how much arrived,
        // so the zero padding is cut off. If the limit cuts a longer file inside a quoted value,
        // that value has no closing quote and is ignored.
        text.resize(static_cast<size_t>(file.gcount()));
    }
    return parse(text, environment);
}

std::filesystem::path UserDirs::folder(UserFolder which) const {
    switch (which) {
        case UserFolder::Desktop:
            return desktop_;
        case UserFolder::Documents:
            return documents_;
        case UserFolder::Pictures:
            return pictures_;
        case UserFolder::Videos:
            return videos_;
        case UserFolder::AppData:
            return appData_;
    }
    // Reached only for a value outside the enumeration, which gives an empty path.
    return {};
}

std::filesystem::path userFolder(UserFolder which) {
    return UserDirs::load(FolderEnvironment::current()).folder(which);
}

}  // namespace rurovaz::platform
