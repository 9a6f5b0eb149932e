#include "updater/engine/Installer.h"

#include <fstream>

#include "common/core/Log.h"

namespace rurovaz::updater {
namespace {

namespace fs = std::filesystem;

bool isElfProgram(const fs::path& file) {
    char magic[4] = {};
    std::ifstream in(file, std::ios::binary);
    return in.read(magic, sizeof magic) && std::string_view(magic, sizeof magic) ==
                                               "\x7f"
                                               "ELF";
}

// The new file's permissions: those of the file it replaces; a new program is
// made executable, anything else new keeps what the copy gave it.
void choosePermissions(const fs::path& source, const fs::path& staged, const fs::path& target) {
    std::error_code error;
    const fs::file_status old = fs::status(target, error);
    if (!error && fs::exists(old)) {
        fs::permissions(staged, old.permissions(), error);
    } else if (isElfProgram(source)) {
        fs::permissions(staged,
                        fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                            fs::perms::others_exec,
                        error);
    }
}

bool replaceFile(const fs::path& source, const fs::path& target) {
    const fs::path staged = target.string() + ".rurovaz-new";
    std::error_code error;
    if (fs::copy_file(source, staged, fs::copy_options::overwrite_existing, error) && !error) {
        choosePermissions(source, staged, target);
        fs::rename(staged, target, error);
    }
    if (error) {
        Log::write("%s not installed: %s", target.c_str(), error.message().c_str());
        fs::remove(staged, error);
        return false;
    }
    return true;
}

}  // namespace

int installUpdate(const UpdaterFolder& folder, const UpdateList& list) {
    int failures = 0;
    for (const UpdateFile& file : list.files) {
        failures += replaceFile(folder.tempFolder() / file.name, folder.path() / file.name) ? 0 : 1;
    }
    // The list goes last: an install cut short leaves the old list, which
    // names only files that are still there.
    failures += replaceFile(folder.tempFolder() / kUpdateListName, folder.updateList()) ? 0 : 1;
    return failures;
}

void removeTempFolder(const UpdaterFolder& folder) {
    std::error_code error;
    fs::remove_all(folder.tempFolder(), error);
    if (error) {
        Log::write("%s not removed: %s", folder.tempFolder().c_str(), error.message().c_str());
    }
}

}  // namespace rurovaz::updater
