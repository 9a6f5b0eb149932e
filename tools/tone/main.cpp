// tone: plays a sine tone into a PulseAudio sink, or hears one from a source and measures its frequency; the
// demo's and the integration tests' ears for the sound module. The server is PULSE_SERVER's (else the default).
#include <pulse/error.h>
#include <pulse/simple.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/text/ParseInteger.h"
#include "tools/support/CommandLine.h"
#include "tools/tone/ToneSignal.h"

namespace {

using namespace rurovaz;

constexpr const char* kUsage =
    "usage: tone play HZ [--device SINK]\n"
    "       tone hear [--device SOURCE] [--expect HZ] [--within SECONDS]\n"
    "play   plays a sine tone of HZ (48 kHz stereo) until it is ended by a signal\n"
    "hear   waits (at most SECONDS, default 30) for half a second of steady sound, prints \"heard F Hz\" with its\n"
    "       frequency and exits 0; exits 1 when none came, or when --expect HZ is given and F is more than 1 %\n"
    "       away from it";

// One second of the stream is 48000 frames of 4 bytes, 192000 bytes, so a chunk is a hundredth of
// it: 480 whole frames. play relies on the chunk dividing that second exactly, and hear on 100
// chunks making a second.
constexpr size_t kChunkBytes = 1920;  // 10 ms
constexpr size_t kSteadyChunks = 60;  // the first 10 settle, the other 50 are measured
// A root mean square in sample units. A sine's is its amplitude divided by the square root of 2,
// so play's 16000 gives about 11300 at full volume, and a tone passes from an amplitude of about
// 1415.
constexpr double kLoud = 1000.0;

// Returns null after printing the reason, so callers only have to give up. A stream that did open
// belongs to the caller, who ends it with pa_simple_free.
pa_simple* openStream(pa_stream_direction_t direction, const std::string& device) {
    const pa_sample_spec spec{PA_SAMPLE_S16LE, 48000, 2};
    pa_buffer_attr attributes{};
    // The largest uint32_t leaves a value to the server. Playback looks at tlength (four chunks,
    // 40 ms queued) and recording at fragsize, so one set of attributes serves both directions.
    attributes.maxlength = static_cast<uint32_t>(-1);
    attributes.tlength = kChunkBytes * 4;
    attributes.prebuf = static_cast<uint32_t>(-1);
    attributes.minreq = static_cast<uint32_t>(-1);
    attributes.fragsize = kChunkBytes;
    int error = 0;
    pa_simple* stream = pa_simple_new(nullptr, "tone", direction, device.empty() ? nullptr : device.c_str(), "tone",
                                      &spec, nullptr, &attributes, &error);
    if (stream == nullptr) {
        std::fprintf(stderr, "tone: cannot open %s: %s\n", device.empty() ? "the default device" : device.c_str(),
                     pa_strerror(error));
    }
    return stream;
}

// Comes back only when the stream cannot be opened or a write fails, hence 1 on both ways out.
int play(double frequency, const std::string& sink) {
    pa_simple* stream = openStream(PA_STREAM_PLAYBACK, sink);
    if (stream == nullptr) {
        return 1;
    }
    const std::vector<uint8_t> second =
        tone::tonePcm(frequency, 48000, 16000.0);  // whole cycles for a whole number of Hz
    int error = 0;
    // The write blocks while the server's buffer is full, which paces the loop. The offset goes
    // back to 0 after 100 chunks, so no write reads past the buffer, and the whole cycles make the
    // wrap seamless.
    for (size_t offset = 0; pa_simple_write(stream, &second[offset], kChunkBytes, &error) == 0;) {
        offset = (offset + kChunkBytes) % second.size();
    }
    std::fprintf(stderr, "tone: playing ended: %s\n", pa_strerror(error));
    pa_simple_free(stream);
    return 1;
}

// An expected of 0 means that any frequency will do.
int hear(const std::string& source, double expected, long long seconds) {
    pa_simple* stream = openStream(PA_STREAM_RECORD, source);
    if (stream == nullptr) {
        return 1;
    }
    std::vector<int16_t> steady;
    std::vector<int16_t> chunk(kChunkBytes / 2);
    int error = 0;
    // The limit counts recorded audio, not the clock: 30 seconds are 3000 chunks.
    for (long long chunks = 0; chunks < seconds * 100 && steady.size() < kSteadyChunks * chunk.size(); ++chunks) {
        if (pa_simple_read(stream, chunk.data(), kChunkBytes, &error) != 0) {
            std::fprintf(stderr, "tone: recording failed: %s\n", pa_strerror(error));
            // The length check after the loop turns this into exit code 1.
            break;
        }
        if (tone::loudness(chunk) > kLoud) {
            steady.insert(steady.end(), chunk.begin(), chunk.end());
        } else {
            steady.clear();  // a silence: the tone has not settled yet
        }
    }
    pa_simple_free(stream);
    if (steady.size() < kSteadyChunks * chunk.size()) {
        std::fprintf(stderr, "tone: no steady sound came in %lld s\n", seconds);
        return 1;
    }
    // Drops 10 of the 60 chunks and leaves 48000 samples, half a second of stereo. Whole chunks
    // keep the left channel first.
    steady.erase(steady.begin(), steady.begin() + static_cast<std::ptrdiff_t>(10 * chunk.size()));
    const double frequency = tone::measuredFrequency(steady);
    std::printf("heard %.1f Hz\n", frequency);
    std::fflush(stdout);  // before any complaint on standard error, which may share its pipe
    // For 440 Hz, 435.6 to 444.4 passes. A measured 0 fails any expectation.
    if (expected > 0 && std::fabs(frequency - expected) > expected * 0.01) {
        std::fprintf(stderr, "tone: expected %.1f Hz, heard %.1f Hz\n", expected, frequency);
        return 1;
    }
    return 0;
}

// Ends the whole program on bad text, so callers need no check. The range 1 to 100000 holds for
// hertz and seconds alike.
long long positive(const std::string& text) {
    const auto value = parseInteger(text);
    if (!value || *value <= 0 || *value > 100000) {
        std::exit(tools::usageError(kUsage, "tone: not a positive number: " + text));
    }
    return *value;
}

}  // namespace

int main(int argc, char** argv) {
    if (tools::answerHelp(argc, argv, kUsage)) {
        return 0;
    }
    if (argc < 2) {
        return tools::usageError(kUsage);
    }
    const std::string command = argv[1];
    std::string device;
    long long expected = 0;
    long long within = 30;
    long long frequency = 0;
    int i = 2;
    if (command == "play") {
        if (argc < 3) {
            return tools::usageError(kUsage, "tone: play needs a frequency");
        }
        frequency = positive(argv[2]);
        i = 3;
    } else if (command != "hear") {
        return tools::usageError(kUsage, "tone: unknown command " + command);
    }
    for (; i < argc; i += 2) {
        const std::string option = argv[i];
        // Options come in pairs, so a name in the last place has no value to read.
        if (i + 1 == argc) {
            return tools::usageError(kUsage, "tone: " + option + " needs a value");
        }
        if (option == "--device") {
            device = argv[i + 1];
        } else if (option == "--expect" && command == "hear") {
            expected = positive(argv[i + 1]);
        } else if (option == "--within" && command == "hear") {
            within = positive(argv[i + 1]);
        } else {
            return tools::usageError(kUsage, "tone: unknown option " + option);
        }
    }
    return command == "play" ? play(static_cast<double>(frequency), device)
                             : hear(device, static_cast<double>(expected), within);
}
