/*
 * Writes the viewer's argument text to a file in sealed form: it prepares the folder, removes the
 * old file, draws five seeds and hands them with the text to HandOverFile.
 */
#include "launcher/engine/HandOverWriter.h"

#include <chrono>
#include <random>
#include <system_error>

#include "common/cipher/HandOverFile.h"
#include "common/contracts/HandOverPlace.h"
#include "common/core/Log.h"
#include "platform/system/Folders.h"

namespace rurovaz::launcher {

std::filesystem::path defaultHandOverFile() { return hand_over::placeIn(platform::commonAppDataFolder()); }

bool writeHandOverFile(const std::filesystem::path& file, const CipherConstants& constants,
                       std::string_view argumentText) {
    std::error_code error;
    // A folder that already exists is no error, so repeated calls pass this step.
    std::filesystem::create_directories(file.parent_path(), error);
    if (error) {
        Log::write("폴더 이름 얻기 실패.");
        return false;
    }
    // The result is not looked at: a missing file is normal, and the write is tried either way.
    std::filesystem::remove(file, error);

    std::minstd_rand generator(static_cast<uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
    std::uniform_int_distribution<uint32_t> draw(0, 32767);
    CipherSeeds seeds;
    seeds.length = draw(generator);
    seeds.check = draw(generator);
    seeds.padding = draw(generator);
    seeds.stream = draw(generator);
    seeds.paddingSource = draw(generator);
    try {
        HandOverFile(file, constants).write(seeds, argumentText);
    } catch (const Exception& e) {
        Log::write("쓰기 실패");
        Log::write("%s", e.what());
        return false;
    }
    return true;
}

}  // namespace rurovaz::launcher
