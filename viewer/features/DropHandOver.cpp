/*
 * Writes the names of the given files into an ini file in the shared data folder, then calls back
 * to start the module that reads it. The start comes last, after the save, so the module finds a
 * finished list. A failed write or a list without files returns false and starts nothing.
 */
#include "viewer/features/DropHandOver.h"

#include "common/contracts/DropFilesPlace.h"
#include "common/core/Log.h"
#include "common/text/IniFile.h"
#include "platform/files/FileSystem.h"

namespace rurovaz::viewer {

DropHandOver::DropHandOver(std::filesystem::path commonAppDataFolder, std::function<void()> startFileModule)
    : dataFolder_(std::move(commonAppDataFolder)), startFileModule_(std::move(startFileModule)) {}

bool DropHandOver::hand(const std::vector<std::filesystem::path>& items) {
    const std::filesystem::path place = drop_files::placeIn(dataFolder_);
    int written = 0;
    try {
        platform::createFolders(place.parent_path());
        // Keys of an earlier, longer list stay; "filecount" says how many are valid.
        IniFile ini = IniFile::load(place);
        for (const std::filesystem::path& item : items) {
            const std::optional<platform::FileStatus> status = platform::fileStatus(item);
            // An item whose status cannot be read is not skipped; its name is still listed.
            if (status && status->kind == platform::FileKind::Folder) {
                continue;
            }
            // Numbers start at 1 and stay without gaps: for a folder and two files, the files get
            // 1 and 2.
            ++written;
            ini.write(drop_files::kSection, drop_files::fileKey(written), item.filename().string());
            if (written == 1) {
                // One folder entry serves the whole list, taken from the first file written.
                ini.write(drop_files::kSection, drop_files::kFolderKey, item.parent_path().string() + "\\");
            }
        }
        ini.write(drop_files::kSection, drop_files::kCountKey, std::to_string(written));
        ini.save(place);
    } catch (const Exception& e) {
        Log::write("dropfiles.ini not written: %s", e.what());
        return false;
    }
    if (written == 0) {
        return false;
    }
    startFileModule_();
    return true;
}

}  // namespace rurovaz::viewer
