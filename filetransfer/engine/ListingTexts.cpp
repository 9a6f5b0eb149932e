/*
 * Builds the '*'-terminated texts for a folder's entries and for the drives, asking the platform
 * layer afresh on each call and keeping no state. An entry that cannot be read is logged and left
 * out, so one bad entry does not cost the rest of the list.
 */
#include "filetransfer/engine/ListingTexts.h"

#include "common/core/Log.h"
#include "platform/files/Drives.h"
#include "platform/files/FileSystem.h"
#include "platform/system/Folders.h"

namespace rurovaz::tobrel {

namespace {

const char* driveKindText(platform::DriveKind kind) {
    switch (kind) {
        case platform::DriveKind::System:
            return "SYS_DRIVE";
        case platform::DriveKind::Fixed:
            return "DRIVE_FIXED";
        case platform::DriveKind::Removable:
            return "DRIVE_REMOVABLE";
    }
    // Reached only by a value outside the named kinds; the switch has no default.
    return "DRIVE_UNKNOWN";
}

}  // namespace

std::optional<std::string> folderListing(const std::filesystem::path& folder) {
    const auto names = platform::folderEntries(folder);
    if (!names) {
        return std::nullopt;
    }
    std::string text;
    for (const std::string& name : *names) {
        // A dangling link is shown as what it is, so that it can still be deleted.
        auto status = platform::fileStatus(folder / name);
        if (!status) {
            // The lookup above follows the link and fails when its target is gone; this one
            // describes the link itself. Both fail for, say, an entry deleted after the names were
            // read.
            status = platform::linkStatus(folder / name);
        }
        if (!status) {
            Log::write("cannot read the entry %s of %s", name.c_str(), folder.c_str());
            continue;
        }
        const std::string time = std::to_string(platform::localDosDateTime(status->modified));
        if (status->kind == platform::FileKind::Folder) {
            text += name + "|dir|0|" + time + "*";
        } else {
            text += name + "|file|" + std::to_string(status->size) + "|" + time + "*";
        }
    }
    return text;
}

std::string driveListText() {
    std::string text = "DESKTOP|" + platform::userFolder(platform::UserFolder::Desktop).string() + "*MYDOCUMENT|" +
                       platform::userFolder(platform::UserFolder::Documents).string() + "*";
    for (const platform::DriveRoot& root : platform::driveRoots()) {
        text += root.path + "|" + driveKindText(root.kind) + "*";
    }
    return text;
}

}  // namespace rurovaz::tobrel
