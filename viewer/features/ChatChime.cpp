/*
 * Loads a wave file and plays it on a background thread. play() claims playing_ and starts the
 * thread, playOnce() reads the file afresh and writes it to an output, and the thread clears
 * playing_ as its last step. Both play() and the destructor join player_.
 */
#include "viewer/features/ChatChime.h"

#include <array>
#include <cstring>
#include <fstream>
#include <iterator>

#include "common/core/Log.h"

namespace rurovaz::viewer {
namespace {

constexpr int kStereo = 2;  // the sound stack plays interleaved stereo

// The top byte is widened to unsigned first, because as an int its high bit would be shifted into
// the sign.
uint32_t le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t{p[3]} << 24); }
uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

}  // namespace

std::vector<int16_t> readStereoWave(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        throw WaveFileError("cannot open " + file.string());
    }
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
        std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
        throw WaveFileError(file.string() + " is no RIFF wave file");
    }
    bool formatSeen = false;
    for (size_t at = 12; at + 8 <= bytes.size();) {
        const uint32_t size = le32(bytes.data() + at + 4);
        const uint8_t* body = bytes.data() + at + 8;
        // Compared by subtraction, which cannot wrap because the loop condition guarantees at + 8
        // <= bytes.size().
        if (size > bytes.size() - at - 8) {
            throw WaveFileError(file.string() + ": a chunk runs past the end");
        }
        if (std::memcmp(bytes.data() + at, "fmt ", 4) == 0) {
            // The size test comes first, so the reads up to body + 15 stay inside the chunk.
            if (size < 16 || le16(body) != 1 || le16(body + 2) != kStereo || le32(body + 4) != 48000 ||
                le16(body + 14) != 16) {
                throw WaveFileError(file.string() + " is not 48 kHz 16-bit stereo PCM");
            }
            formatSeen = true;
        } else if (std::memcmp(bytes.data() + at, "data", 4) == 0) {
            if (!formatSeen) {
                throw WaveFileError(file.string() + ": samples before their format");
            }
            // Rounds down to whole stereo frames: 10 bytes make 5 samples, of which 4 are kept.
            std::vector<int16_t> samples(size / sizeof(int16_t) / kStereo * kStereo);
            std::memcpy(samples.data(), body, samples.size() * sizeof(int16_t));
            return samples;
        }
        // Chunks are padded to an even length: a size of 5 advances by 8 + 5 + 1 = 14.
        at += 8 + size + (size & 1);
    }
    throw WaveFileError(file.string() + " holds no samples");
}

ChatChime::ChatChime(ambrix::SoundDevices& devices, std::filesystem::path waveFile)
    : devices_(devices), waveFile_(std::move(waveFile)) {}

ChatChime::~ChatChime() {
    if (player_.joinable()) {
        player_.join();
    }
}

void ChatChime::play() {
    // Test and set in one step, so two callers cannot both start a chime.
    if (playing_.exchange(true)) {
        return;
    }
    // A finished thread stays joinable, and assigning over a joinable std::thread terminates the
    // program. The wait is short, as playing_ is cleared at the thread's end.
    if (player_.joinable()) {
        player_.join();
    }
    player_ = std::thread([this] {
        playOnce();
        playing_ = false;
    });
}

void ChatChime::playOnce() {
    try {
        const std::vector<int16_t> samples = readStereoWave(waveFile_);
        // The count is in stereo frames, half the number of samples.
        devices_.openOutput()->write(samples.data(), samples.size() / kStereo);
    } catch (const Exception& e) {
        Log::write("chat sound not played: %s", e.what());
    }
}

}  // namespace rurovaz::viewer
