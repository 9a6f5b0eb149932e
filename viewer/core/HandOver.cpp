/*
 * Takes over the launcher's argument text from a sealed file and then deletes that file. A file
 * that cannot be opened or is badly formed returns before the deletion; other read errors carry on
 * to it.
 */
#include "viewer/core/HandOver.h"

#include <system_error>

#include "common/cipher/HandOverFile.h"
#include "common/contracts/HandOverPlace.h"
#include "common/core/Log.h"
#include "platform/system/Folders.h"

namespace rurovaz::viewer {

std::filesystem::path handOverPath() { return hand_over::placeIn(platform::commonAppDataFolder()); }

std::optional<std::string> takeHandOverText(const std::filesystem::path& path, const CipherConstants& constants) {
    std::string text;
    try {
        text = HandOverFile(path, constants).read();
    } catch (const HandOverFileError& e) {
        switch (e.kind()) {
            case HandOverFileError::Kind::CannotOpen:
                Log::write("BIn 파일이 없다.");
                return std::nullopt;
            case HandOverFileError::Kind::BadFile:
                Log::write("잘못된 세팅 파일이다.\n");
                return std::nullopt;
            // read() threw before the assignment, so the text is still empty; leaving the switch
            // without returning lets the file be deleted.
            default:
                Log::write("hand-over record refused: %s", e.what());
                break;
        }
    }
    std::error_code error;
    // This overload reports through `error` instead of throwing, so a failed deletion costs a log
    // line and the text is still returned.
    if (!std::filesystem::remove(path, error)) {
        Log::write("hand-over file not deleted: %s", error.message().c_str());
    }
    return text;
}

}  // namespace rurovaz::viewer
