#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/core/Exception.h"

namespace rurovaz::platform {

// The recording source could not be chosen or set up; the message says why.
class RecordingSourceError : public Exception {
public:
    using Exception::Exception;
};

// Where the machine records from. Voice chat makes the microphone that source before the sound module starts.
class RecordingSource {
public:
    virtual ~RecordingSource() = default;

    // Makes the microphone the recording source: unmuted, the default, at 60 % of its volume range.
    // Throws RecordingSourceError when there is no capture source or no microphone among them.
    virtual void useMicrophone() = 0;
};

// One capture source as the sound server lists it.
struct CaptureSource {
    std::string name;
    std::string description;
    bool monitor = false;         // the loopback of an output; never a microphone
    bool microphonePort = false;  // its active port is of the microphone type
};

// The microphone among `sources`: the first non-monitor whose name or description says so ("마이크", "Microphone",
// "microphone"), else the first non-monitor whose active port is a microphone's; nothing when neither is there.
std::optional<size_t> chooseMicrophone(const std::vector<CaptureSource>& sources);

// 60 % of the range from silence to full volume.
uint32_t microphoneVolume(uint32_t muted, uint32_t full);

// The PulseAudio server of this session (PULSE_SERVER or the default), through its introspection interface.
class PulseRecordingSource final : public RecordingSource {
public:
    void useMicrophone() override;
};

}  // namespace rurovaz::platform
