#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace rurovaz::tone {

// `frames` of a sine tone as 16-bit little-endian stereo at 48 kHz, the sound module's format.
std::vector<uint8_t> tonePcm(double frequency, size_t frames, double amplitude = 8000.0);

// The tone's frequency from the rising zero crossings of the left channel of interleaved stereo at 48 kHz, each
// placed between its two samples: the median period between them, so that a gap or a click in what was heard (a
// loaded machine drops audio now and then) does not move it. 0 with fewer than two crossings.
double measuredFrequency(const std::vector<int16_t>& interleaved);

// The root mean square of the samples.
double loudness(const std::vector<int16_t>& samples);

}  // namespace rurovaz::tone
