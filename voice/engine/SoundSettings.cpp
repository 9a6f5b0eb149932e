#include "voice/engine/SoundSettings.h"

#include <algorithm>

#include "common/core/Log.h"
#include "common/text/IniFile.h"

namespace rurovaz::ambrix {

SoundSettings SoundSettings::load(const std::filesystem::path& folder) {
    SoundSettings settings;
    const std::filesystem::path file = folder / "sound.ini";
    std::error_code error;
    if (!std::filesystem::exists(file, error)) {
        return settings;
    }
    try {
        const IniFile ini = IniFile::load(file);
        const int64_t packetSize = ini.readInt("setup", "packet_size", 1920);
        const int64_t bufferCount = ini.readInt("setup", "hdr_max_size", 2);
        // Reads are whole sample pairs of a sane size; more than four buffers are four.
        settings.packetSize =
            static_cast<size_t>(std::clamp<int64_t>(packetSize, 4, static_cast<int64_t>(kMaxPacketSize))) & ~size_t{3};
        settings.bufferCount = static_cast<size_t>(std::clamp<int64_t>(bufferCount, 1, kMaxBuffers));
    } catch (const Exception& e) {
        Log::write("sound.ini : %s", e.what());
    }
    return settings;
}

}  // namespace rurovaz::ambrix
