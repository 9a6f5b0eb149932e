#pragma once

#include <string>

#include "voice/engine/SoundDevices.h"

namespace rurovaz::ambrix {

// The machine's sound: capture through PulseAudio (the default source for the
// microphone and the line input, the monitor of the default sink for the
// loopback), playback through PortAudio's default output. Every stream is
// 48 kHz interleaved 16-bit stereo; PulseAudio converts a device of another
// rate or channel count.
class SystemSoundDevices final : public SoundDevices {
public:
    // `captureBytes`: the size of one capture buffer ("packet_size" of sound.ini).
    explicit SystemSoundDevices(size_t captureBytes, std::string applicationName = "Ambrix");

    std::unique_ptr<PcmSource> openSource(CaptureKind kind) override;
    std::unique_ptr<PcmOutput> openOutput() override;
    bool hasLoopback() const override { return true; }

private:
    size_t captureBytes_;
    std::string applicationName_;
};

}  // namespace rurovaz::ambrix
