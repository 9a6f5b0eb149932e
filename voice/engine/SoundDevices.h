#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "common/core/Exception.h"

// The sound hardware as the engine sees it: sources of 48 kHz interleaved
// 16-bit stereo PCM and one output of the same format. The program opens them
// through PulseAudio and PortAudio; tests give generated signals and recorders.
namespace rurovaz::ambrix {

// A device could not be opened or used; the message says which call failed and why.
class DeviceError : public Exception {
public:
    using Exception::Exception;
};

enum class CaptureKind {
    Microphone,  // the default input
    LineInput,   // the default input, for the PC's own sound where no loopback exists
    Loopback,    // a copy of what the PC plays: the monitor of the default output
};

class PcmSource {
public:
    virtual ~PcmSource() = default;
    // Blocks until `size` bytes (whole sample pairs) are there or the source
    // ended; returns how many were written, 0 at the end. Throws DeviceError.
    virtual size_t read(uint8_t* buffer, size_t size) = 0;
    // What the log calls the device.
    virtual std::string name() const = 0;
};

class PcmOutput {
public:
    virtual ~PcmOutput() = default;
    // Plays `frames` sample pairs; blocks until the device has taken them. Throws DeviceError.
    virtual void write(const int16_t* interleaved, size_t frames) = 0;
};

class SoundDevices {
public:
    virtual ~SoundDevices() = default;
    // Both throw DeviceError.
    virtual std::unique_ptr<PcmSource> openSource(CaptureKind kind) = 0;
    virtual std::unique_ptr<PcmOutput> openOutput() = 0;
    // The PC can capture its own output directly (the loopback kind).
    virtual bool hasLoopback() const = 0;
};

}  // namespace rurovaz::ambrix
