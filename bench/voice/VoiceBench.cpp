// Ambrix against its physical references:
//   - encoding plus decoding one 10 ms frame, as a share of one core (the frame's
//     own 10 ms of real time is the reference; goal: under 2%);
//   - the delay the two roles add between a sound captured on one side and played
//     on the other, over loopback (server role capturing, client role playing, the
//     devices replaced by a source paced at real time and an output that notes when
//     the sound arrives; goal: under 60 ms).
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "common/core/Log.h"
#include "voice/engine/OpusCodec.h"
#include "voice/engine/TcpClient.h"
#include "voice/engine/TcpServer.h"

namespace {

using namespace rurovaz;
using namespace rurovaz::ambrix;
using Steady = std::chrono::steady_clock;

std::vector<int16_t> toneFrames(size_t frames, double frequency) {
    std::vector<int16_t> pcm(frames * kChannels);
    for (size_t i = 0; i < frames; ++i) {
        const auto value = static_cast<int16_t>(8000.0 * std::sin(2.0 * M_PI * frequency * i / kSampleRate));
        pcm[2 * i] = value;
        pcm[2 * i + 1] = value;
    }
    return pcm;
}

double threadCpuSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

void BM_EncodeDecodeFrame(benchmark::State& state) {
    const std::vector<int16_t> pcm = toneFrames(kFrameSamples * 100, 1000.0);
    FrameEncoder encoder;
    FrameDecoder decoder;
    std::vector<int16_t> decoded(static_cast<size_t>(kMaxDecodedSamples) * kChannels);
    uint8_t packet[kFrameBytes];
    size_t frame = 0;
    const double cpuBefore = threadCpuSeconds();
    for (auto _ : state) {
        const int16_t* input = &pcm[(frame++ % 100) * kFrameSamples * kChannels];
        const int length = encoder.encode(input, packet, static_cast<int>(kFrameBytes));
        benchmark::DoNotOptimize(decoder.decode(packet, length, decoded.data()));
    }
    // Processor time per frame against the frame's own 10 ms.
    const double share = (threadCpuSeconds() - cpuBefore) / static_cast<double>(state.iterations()) / 0.010;
    state.counters["core_share_percent"] = share * 100.0;
    state.SetLabel("goal: under 2% of a core");
}
BENCHMARK(BM_EncodeDecodeFrame);

// A capture source paced at real time: silence, then from frame kOnsetFrame a tone.
// Notes when the first frame of the tone was handed over.
class PacedSource final : public PcmSource {
public:
    static constexpr int kOnsetFrame = 30;

    explicit PacedSource(std::atomic<int64_t>& onset) : onset_(onset), tone_(toneFrames(kFrameSamples, 1000.0)) {}

    size_t read(uint8_t* buffer, size_t size) override {
        std::this_thread::sleep_until(start_ + std::chrono::milliseconds(10) * (frame_ + 1));
        const size_t bytes = std::min(size, kFrameBytes);
        if (frame_ >= kOnsetFrame) {
            std::memcpy(buffer, tone_.data(), bytes);
        } else {
            std::memset(buffer, 0, bytes);
        }
        if (frame_ == kOnsetFrame) {
            onset_ = Steady::now().time_since_epoch().count();
        }
        ++frame_;
        return bytes;
    }
    std::string name() const override { return "paced"; }

private:
    std::atomic<int64_t>& onset_;
    std::vector<int16_t> tone_;
    Steady::time_point start_ = Steady::now();
    int frame_ = 0;
};

// Notes when the first loud sample reaches the output.
class ArrivalOutput final : public PcmOutput {
public:
    ArrivalOutput(std::atomic<int64_t>& arrival, std::mutex& mutex, std::condition_variable& arrived)
        : arrival_(arrival), mutex_(mutex), arrived_(arrived) {}

    void write(const int16_t* interleaved, size_t frames) override {
        for (size_t i = 0; i < frames * kChannels; ++i) {
            if (std::abs(interleaved[i]) > 2000) {
                {
                    std::lock_guard<std::mutex> guard(mutex_);
                    if (arrival_ == 0) {
                        arrival_ = Steady::now().time_since_epoch().count();
                    }
                }
                arrived_.notify_all();
                return;
            }
        }
    }

private:
    std::atomic<int64_t>& arrival_;
    std::mutex& mutex_;
    std::condition_variable& arrived_;
};

class BenchDevices final : public SoundDevices {
public:
    std::unique_ptr<PcmSource> openSource(CaptureKind) override { return std::make_unique<PacedSource>(onset); }
    std::unique_ptr<PcmOutput> openOutput() override {
        return std::make_unique<ArrivalOutput>(arrival, mutex, arrived);
    }
    bool hasLoopback() const override { return true; }

    std::atomic<int64_t> onset{0};
    std::atomic<int64_t> arrival{0};
    std::mutex mutex;
    std::condition_variable arrived;
};

class NullWindow final : public WindowSink {
public:
    void post(WindowMessage) override {}
    int64_t send(WindowMessage) override { return 0; }
};

SoundConfig benchConfig() {
    SoundConfig config;
    config.markers.start = "[relay-start-marker]";
    config.markers.startV = "[relay-start-marker]V";
    config.markers.startS = "[relay-start-marker]S";
    config.markers.end = "{relay-end-marker-!}";
    config.codePage = "CP949";
    return config;
}

void BM_CaptureToPlaybackDelay(benchmark::State& state) {
    Log::setConsoleOutput(false);
    for (auto _ : state) {
        BenchDevices devices;
        NullWindow window;
        TcpServer server(StartupType::parse("S R M H ABCDEFGHIJK 127.0.0.1 0"), benchConfig(), window, devices);
        server.resume();
        TcpClient client(StartupType::parse("C P M H ABCDEFGHIJK 127.0.0.1 " + std::to_string(server.port())),
                         benchConfig(), window, devices);
        client.resume();
        std::unique_lock<std::mutex> lock(devices.mutex);
        if (!devices.arrived.wait_for(lock, std::chrono::seconds(10), [&] { return devices.arrival != 0; })) {
            state.SkipWithError("the tone never arrived");
            break;
        }
        state.SetIterationTime(static_cast<double>(devices.arrival - devices.onset) * 1e-9);
    }
    state.SetLabel("manual time = delay the two roles add; goal: under 60 ms");
    Log::setConsoleOutput(true);
}
BENCHMARK(BM_CaptureToPlaybackDelay)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
