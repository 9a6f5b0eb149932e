// What recording costs the session at 1080p: one capture tick (the framebuffer copy under its lock, then encoding
// and writing the frame) for WMV and for AVI, shown as the share of one core at their frame rates, and the copy
// under the lock against a plain memcpy of the same bytes.
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <cstring>
#include <filesystem>

#include "bench/support/RatioReport.h"
#include "viewer/features/MovieWriter.h"

namespace rurovaz::viewer {
namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

// A desktop-like picture: flat areas, a few windows, text-like stripes; a small part changes each frame (a clock,
// a moving cursor), as on a support call.
void paintDesktop(Framebuffer& framebuffer, int frame) {
    for (int y = 0; y < kHeight; ++y) {
        uint32_t* row = reinterpret_cast<uint32_t*>(framebuffer.row(y));
        for (int x = 0; x < kWidth; ++x) {
            const bool window = x > 200 && x < 1300 && y > 120 && y < 900;
            const bool text = window && (y / 6) % 3 == 0 && (x / 5) % 7 != 0;
            row[x] = text ? 0x00202020 : window ? 0x00f0f0f0 : 0x00306090;
        }
    }
    framebuffer.fill({1700 + frame % 100, 1000, 120, 40}, 0x00ffffff - static_cast<uint32_t>(frame));
    framebuffer.fill({400 + (frame * 13) % 800, 300 + (frame * 7) % 400, 24, 24}, 0x00000000);
}

std::filesystem::path moviePath(const char* extension) {
    return std::filesystem::temp_directory_path() / ("recording-bench-" + std::to_string(getpid()) + "." + extension);
}

void BM_FrameCopyUnderLock(benchmark::State& state) {
    Framebuffer framebuffer;
    framebuffer.resize(kWidth, kHeight);
    paintDesktop(framebuffer, 0);
    FrameImage image;
    for (auto _ : state) {
        image.takeFrom(framebuffer);
        benchmark::DoNotOptimize(image.pixels.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(image.pixels.size()));
}

void BM_PlainMemcpyOfAFrame(benchmark::State& state) {
    std::vector<uint8_t> source(size_t{kWidth} * kHeight * 4, 0x5a);
    std::vector<uint8_t> target(source.size());
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), source.size());
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(source.size()));
}

// One capture tick; the counter is the CPU share of one core at the format's frame rate.
void captureTicks(benchmark::State& state, const MovieFormat& format) {
    Framebuffer framebuffer;
    framebuffer.resize(kWidth, kHeight);
    const std::filesystem::path path = moviePath(format.extension);
    {
        MovieWriter writer(format, path);
        FrameImage image;
        int frame = 0;
        for (auto _ : state) {
            state.PauseTiming();
            paintDesktop(framebuffer, frame++);
            state.ResumeTiming();
            image.takeFrom(framebuffer);
            if (!writer.appendFrame(image)) {
                state.SkipWithError(writer.lastError().c_str());
                break;
            }
        }
    }
    std::filesystem::remove(path);
    state.counters["core_percent"] =
        benchmark::Counter(static_cast<double>(state.iterations()) / (format.framesPerSecond * 100.0),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_WmvCaptureTick(benchmark::State& state) { captureTicks(state, wmvMovieFormat("wmv2")); }
void BM_AviCaptureTick(benchmark::State& state) { captureTicks(state, aviMovieFormat()); }

}  // namespace
}  // namespace rurovaz::viewer

using namespace rurovaz::viewer;

BENCHMARK(BM_FrameCopyUnderLock)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_PlainMemcpyOfAFrame)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_WmvCaptureTick)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_AviCaptureTick)->Repetitions(3)->ReportAggregatesOnly(true);

int main(int argc, char** argv) {
    return rurovaz::bench::runWithRatios(
        argc, argv, [] {}, "Ratio against a plain memcpy of the same 1080p frame (wall time, process CPU time):",
        {{"BM_FrameCopyUnderLock", "BM_PlainMemcpyOfAFrame", "the framebuffer lock is held for this copy only"},
         {"BM_WmvCaptureTick", "BM_PlainMemcpyOfAFrame", "goal: core_percent under 10 at 4 frames a second"},
         {"BM_AviCaptureTick", "BM_PlainMemcpyOfAFrame", "goal: core_percent under 3 at 1 frame a second"}});
}
