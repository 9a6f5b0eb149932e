/*
 * Reads and writes the window's layout, last folder and preselected files as INI files below
 * dataFolder_. Reading and interpreting are split: the member functions pick, load and delete
 * files, while geometryIn() and dropFilesIn() work on text already parsed. File errors caught here
 * are logged and not passed on, so a caller sees defaults, no value or an unwritten file instead
 * of an exception.
 */
#include "filetransfer/ui/WindowSettings.h"

#include "common/contracts/DropFilesPlace.h"
#include "common/core/Log.h"
#include "common/text/IniFile.h"
#include "filetransfer/engine/PeerPaths.h"
#include "filetransfer/ui/PaneEntries.h"
#include "platform/files/FileSystem.h"

namespace rurovaz::tobrel {

namespace fs = std::filesystem;

namespace {

// A file that fails to load counts as an empty one, so each lookup in it falls back to its
// default.
IniFile loadOrEmpty(const fs::path& file) {
    try {
        return IniFile::load(file);
    } catch (const Exception& error) {
        Log::write("%s", error.what());
        return IniFile::parse("");
    }
}

// Keeps a missing key apart from a stored 0, which a plain readInt() with default 0 could not do.
std::optional<int> optionalInt(const IniFile& ini, const char* section, const char* key) {
    if (!ini.find(section, key)) {
        return std::nullopt;
    }
    return static_cast<int>(ini.readInt(section, key, 0));
}

void removeFile(const fs::path& file) {
    std::error_code error;
    // fs::remove() also returns false when the file was already gone; only a set error code is a
    // real failure.
    if (!fs::remove(file, error) && error) {
        Log::write("cannot delete %s: %s", file.c_str(), error.message().c_str());
    }
}

void saveIni(const IniFile& ini, const fs::path& file) {
    try {
        platform::createFolders(file.parent_path());
        ini.save(file);
    } catch (const Exception& error) {
        Log::write("%s not written: %s", file.c_str(), error.what());
    }
}

const char* const kColumnKeys[] = {"pos1", "pos2", "pos3"};

}  // namespace

// For an extent of 1920, 1909 is kept, while 1910 and 0 both become 960.
int placedCoordinate(int stored, int screenExtent) {
    if (stored >= screenExtent - 10 || stored <= 0) {
        return screenExtent / 2;
    }
    return stored;
}

WindowGeometry WindowSettings::readGeometry() const {
    // Decided once, before anything is deleted: after the removal the same test would give another
    // answer. The older file's values are not copied to guiFile() here; they reach it only through
    // a later writeGeometry().
    const bool older = fs::exists(olderGuiFile());
    const IniFile ini = loadOrEmpty(older ? olderGuiFile() : guiFile());
    if (older) {
        removeFile(olderGuiFile());
    }
    return geometryIn(ini);
}

WindowGeometry WindowSettings::geometryIn(const IniFile& ini) {
    WindowGeometry geometry;
    geometry.width = optionalInt(ini, "Size", "width");
    geometry.height = optionalInt(ini, "Size", "height");
    geometry.x = optionalInt(ini, "Pos", "x");
    geometry.y = optionalInt(ini, "Pos", "y");
    for (size_t i = 0; i < 3; ++i) {
        // The struct's own column widths serve as defaults, so a missing key leaves its column
        // unchanged.
        geometry.clientColumns[i] = static_cast<int>(ini.readInt("columnC", kColumnKeys[i], geometry.clientColumns[i]));
        geometry.remoteColumns[i] = static_cast<int>(ini.readInt("columnR", kColumnKeys[i], geometry.remoteColumns[i]));
    }
    geometry.clientPaneWidth = optionalInt(ini, "CENTER", "LEFT");
    geometry.clientTreeHeight = optionalInt(ini, "LEFT", "TOP");
    geometry.remoteTreeHeight = optionalInt(ini, "RIGHT", "TOP");
    return geometry;
}

void WindowSettings::writeGeometry(const WindowGeometry& geometry) const {
    // Starts from the stored file, so keys not written below are carried over, and an empty
    // optional leaves its earlier value in place.
    IniFile ini = loadOrEmpty(guiFile());
    auto put = [&](const char* section, const char* key, std::optional<int> value) {
        if (value) {
            ini.write(section, key, std::to_string(*value));
        }
    };
    put("Size", "width", geometry.width);
    put("Size", "height", geometry.height);
    put("Pos", "x", geometry.x);
    put("Pos", "y", geometry.y);
    for (size_t i = 0; i < 3; ++i) {
        put("columnC", kColumnKeys[i], geometry.clientColumns[i]);
        put("columnR", kColumnKeys[i], geometry.remoteColumns[i]);
    }
    put("CENTER", "LEFT", geometry.clientPaneWidth);
    put("LEFT", "TOP", geometry.clientTreeHeight);
    put("RIGHT", "TOP", geometry.remoteTreeHeight);
    saveIni(ini, guiFile());
}

void WindowSettings::writeLastFolder(const std::string& path) const {
    IniFile ini = loadOrEmpty(lastFolderFile());
    try {
        ini.write("basic", "path", path);
    } catch (const IniError& error) {
        Log::write("last folder not kept: %s", error.what());
        // Returns before saving, so a path the INI format refuses leaves the file on disk as it
        // was.
        return;
    }
    saveIni(ini, lastFolderFile());
}

std::vector<fs::path> WindowSettings::dropFilesPlaces() const {
    return {dataFolder_ / "Brindlecom" / "QORA" / "dropfiles.ini",
            dataFolder_ / "Brindlecom" / "TobrelFile" / "dropfiles.ini", drop_files::placeIn(dataFolder_)};
}

std::optional<WindowSettings::DropFiles> WindowSettings::takeDropFiles() const {
    // The order of dropFilesPlaces() is the priority. The first existing file ends the search even
    // if it yields nothing, and later ones stay on disk for another call.
    for (const fs::path& place : dropFilesPlaces()) {
        if (!fs::exists(place)) {
            continue;
        }
        const IniFile ini = loadOrEmpty(place);
        removeFile(place);
        return dropFilesIn(ini);
    }
    return std::nullopt;
}

std::optional<WindowSettings::DropFiles> WindowSettings::dropFilesIn(const IniFile& ini) {
    const IniSection section = ini.section(drop_files::kSection);
    int64_t count = section.readInt(drop_files::kCountKey, 0);
    if (count <= 0) {
        return std::nullopt;
    }
    // The count comes from the file, so it is capped before it sets how many entries are looked
    // up.
    if (count > static_cast<int64_t>(kMaxListedEntries)) {
        Log::write("dropfiles.ini names %lld files; the first %zu are taken", static_cast<long long>(count),
                   kMaxListedEntries);
        count = static_cast<int64_t>(kMaxListedEntries);
    }
    DropFiles drop;
    drop.folder = withoutTrailingSeparator(section.read(drop_files::kFolderKey, ""));
    // Number 0 is dropped below, so the limit passed is one above the count: a count of 3 passes
    // 4. Empty names are skipped too, so the result can hold fewer files than the count, or none.
    for (const auto& [number, name] : section.numbered(drop_files::kFileKeyPrefix, static_cast<size_t>(count) + 1)) {
        if (number > 0 && !name.empty()) {
            drop.files.push_back(childPath(drop.folder, name));
        }
    }
    return drop;
}

}  // namespace rurovaz::tobrel
