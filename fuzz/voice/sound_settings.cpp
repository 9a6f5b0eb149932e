// "sound.ini" beside the sound module, edited by hand: whatever it holds, the
// packet size and the buffer count come out in their ranges.
#include <cstddef>
#include <cstdint>

#include "fuzz/support/ScratchFolder.h"
#include "voice/engine/SoundSettings.h"

using rurovaz::ambrix::SoundSettings;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const rurovaz::fuzz::ScratchFolder folder("fuzz_sound_settings");
    folder.write("sound.ini", data, size);
    const SoundSettings settings = SoundSettings::load(folder.path());
    if (settings.packetSize < 4 || settings.packetSize > SoundSettings::kMaxPacketSize ||
        settings.packetSize % 4 != 0 || settings.bufferCount < 1 || settings.bufferCount > SoundSettings::kMaxBuffers) {
        __builtin_trap();
    }
    return 0;
}
