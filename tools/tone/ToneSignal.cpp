/*
 * Makes a sine tone as 16-bit stereo PCM at 48000 frames a second and measures samples of that
 * kind: the frequency from the first channel's rising zero crossings, the loudness as the root
 * mean square over both channels.
 */
#include "tools/tone/ToneSignal.h"

#include <algorithm>
#include <cmath>

namespace rurovaz::tone {

std::vector<uint8_t> tonePcm(double frequency, size_t frames, double amplitude) {
    std::vector<uint8_t> pcm;
    pcm.reserve(frames * 4);
    for (size_t i = 0; i < frames; ++i) {
        const auto value = static_cast<int16_t>(amplitude * std::sin(2.0 * 3.14159265358979 * frequency * i / 48000.0));
        const auto bits = static_cast<uint16_t>(value);
        for (int channel = 0; channel < 2; ++channel) {
            pcm.push_back(static_cast<uint8_t>(bits));
            pcm.push_back(static_cast<uint8_t>(bits >> 8));
        }
    }
    return pcm;
}

double measuredFrequency(const std::vector<int16_t>& interleaved) {
    std::vector<double> crossings;
    for (size_t i = 2; i < interleaved.size(); i += 2) {
        const double before = interleaved[i - 2];
        const double after = interleaved[i];
        if (before < 0 && after >= 0) {
            // A straight line between the two samples places the crossing: -100 at frame 4 and 300
            // at frame 5 give 4 + 100/400 = 4.25.
            crossings.push_back(static_cast<double>(i / 2 - 1) + -before / (after - before));
        }
    }
    if (crossings.size() < 2) {
        return 0.0;
    }
    std::vector<double> periods(crossings.size() - 1);
    for (size_t i = 1; i < crossings.size(); ++i) {
        periods[i - 1] = crossings[i] - crossings[i - 1];
    }
    // The median period is used, so a few odd crossings, as at a click, do not shift the result.
    std::nth_element(periods.begin(), periods.begin() + static_cast<std::ptrdiff_t>(periods.size() / 2), periods.end());
    return 48000.0 / periods[periods.size() / 2];
}

double loudness(const std::vector<int16_t>& samples) {
    if (samples.empty()) {
        return 0.0;
    }
    double energy = 0;
    for (int16_t value : samples) {
        energy += static_cast<double>(value) * value;
    }
    return std::sqrt(energy / static_cast<double>(samples.size()));
}

}  // namespace rurovaz::tone
