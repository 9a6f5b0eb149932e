#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <thread>
#include <vector>

#include "common/core/Exception.h"
#include "voice/engine/SoundDevices.h"

namespace rurovaz::viewer {

// A wave file that is not 48 kHz 16-bit stereo PCM, or cannot be read.
class WaveFileError : public Exception {
public:
    using Exception::Exception;
};

// The samples of a RIFF wave file in the sound stack's format (48 kHz, interleaved 16-bit stereo).
std::vector<int16_t> readStereoWave(const std::filesystem::path& file);

// The chat's chime: played on the sound stack's output on a thread of its own, so the window never waits for it.
// A chime asked for while one still plays is left out. A missing file or device is logged once per play.
class ChatChime {
public:
    ChatChime(ambrix::SoundDevices& devices, std::filesystem::path waveFile);
    ~ChatChime();
    ChatChime(const ChatChime&) = delete;
    ChatChime& operator=(const ChatChime&) = delete;

    void play();

private:
    void playOnce();

    ambrix::SoundDevices& devices_;
    const std::filesystem::path waveFile_;
    std::thread player_;
    std::atomic<bool> playing_{false};
};

}  // namespace rurovaz::viewer
