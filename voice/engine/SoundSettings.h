#pragma once

#include <cstddef>
#include <filesystem>

namespace rurovaz::ambrix {

// "sound.ini" beside the program, section "setup": bytes per capture read
// ("packet_size", 1920) and number of capture buffers ("hdr_max_size": 2 when
// the key is missing, 3 when the file is).
struct SoundSettings {
    static constexpr size_t kMaxBuffers = 4;
    // Capture reads are bounded, whatever the file says.
    static constexpr size_t kMaxPacketSize = 1920 * 16;

    size_t packetSize = 1920;
    size_t bufferCount = 3;

    static SoundSettings load(const std::filesystem::path& folder);
};

}  // namespace rurovaz::ambrix
