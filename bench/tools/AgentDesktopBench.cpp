// What agent-sim spends per frame of a live full-HD desktop, against a plain
// copy of the same 8 MB: grabbing the screen through shared memory, finding
// the changed tiles (all changed, none changed), both together, and for scale
// the encoding of a whole screen. Runs on an
// Xvfb screen of its own; the ratios are printed after the table.

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/RatioReport.h"
#include "platform/display/ScreenGrabber.h"
#include "tests/support/VirtualDisplay.h"
#include "tools/agent-sim/ScreenTiles.h"
#include "tools/agent-sim/TightEncoder.h"

using namespace rurovaz;

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr size_t kPixels = size_t{kWidth} * kHeight;

test::VirtualDisplay& display() {
    static test::VirtualDisplay screen(test::VirtualDisplayOptions{.width = kWidth, .height = kHeight});
    return screen;
}

// Two screens of a desktop-like picture that differ in every tile.
struct Frames {
    std::vector<uint32_t> first = std::vector<uint32_t>(kPixels);
    std::vector<uint32_t> second = std::vector<uint32_t>(kPixels);

    Frames() {
        for (size_t i = 0; i < kPixels; ++i) {
            const uint32_t x = static_cast<uint32_t>(i % kWidth);
            first[i] = (x / 64) % 2 == 0 ? 0x00203060u : 0x00F0E040u;
            second[i] = first[i] ^ 0x00080808u;
        }
    }
};

const Frames& frames() {
    static const Frames f;
    return f;
}

agentsim::Picture565 emptyPicture() { return agentsim::Picture565{kWidth, kHeight, std::vector<uint16_t>(kPixels, 0)}; }

const std::vector<agentsim::Area> kWholeScreen{agentsim::Area{0, 0, kWidth, kHeight}};

void BM_PlainCopy(benchmark::State& state) {
    std::vector<uint32_t> target(kPixels);
    for (auto _ : state) {
        std::memcpy(target.data(), frames().first.data(), kPixels * 4);
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kPixels * 4));
}

// The whole screen through shared memory, every time (no damage tracking).
void BM_GrabWholeScreen(benchmark::State& state) {
    platform::XDisplay connection(display().name());
    platform::ScreenGrabber grabber(connection, platform::GrabOptions{.sharedMemory = true, .damageTracking = false});
    for (auto _ : state) {
        benchmark::DoNotOptimize(grabber.grab());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kPixels * 4));
}

// Nothing drawn: the server's damage record answers and no pixel is read.
void BM_GrabUnchangedScreen(benchmark::State& state) {
    platform::XDisplay connection(display().name());
    platform::ScreenGrabber grabber(connection);
    grabber.grab();
    for (auto _ : state) {
        benchmark::DoNotOptimize(grabber.grab());
    }
}

// Every tile changed: each pixel converted, compared and stored.
void BM_TilesAllChanged(benchmark::State& state) {
    agentsim::Picture565 picture = emptyPicture();
    bool second = false;
    for (auto _ : state) {
        const std::vector<uint32_t>& screen = second ? frames().second : frames().first;
        second = !second;
        benchmark::DoNotOptimize(agentsim::refreshTiles(picture, {screen.data(), kWidth}, kWholeScreen));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kPixels * 4));
}

// No tile changed: the whole screen compared.
void BM_TilesNoneChanged(benchmark::State& state) {
    agentsim::Picture565 picture = emptyPicture();
    agentsim::refreshTiles(picture, {frames().first.data(), kWidth}, kWholeScreen);
    for (auto _ : state) {
        benchmark::DoNotOptimize(agentsim::refreshTiles(picture, {frames().first.data(), kWidth}, kWholeScreen));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kPixels * 4));
}

// The whole desktop-like screen encoded as agent-sim sends a full update: every tile as a real agent chooses.
void BM_EncodeWholeScreen(benchmark::State& state) {
    agentsim::Picture565 picture = emptyPicture();
    agentsim::refreshTiles(picture, {frames().first.data(), kWidth}, kWholeScreen);
    const std::vector<agentsim::Area> tiles = agentsim::allTiles(kWidth, kHeight);
    agentsim::TightEncoder encoder(128);
    for (auto _ : state) {
        size_t bytes = 0;
        for (const agentsim::Area& tile : tiles) {
            bytes += encoder.encode(picture, tile, agentsim::TightEncoder::choose(picture, tile, false)).size();
        }
        benchmark::DoNotOptimize(bytes);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kPixels * 4));
}

// A frame as agent-sim handles it without damage tracking: the whole screen grabbed and compared.
void BM_GrabAndFindChanges(benchmark::State& state) {
    platform::XDisplay connection(display().name());
    platform::ScreenGrabber grabber(connection, platform::GrabOptions{.sharedMemory = true, .damageTracking = false});
    agentsim::Picture565 picture = emptyPicture();
    for (auto _ : state) {
        const std::vector<platform::ScreenArea> drawn = grabber.grab();
        benchmark::DoNotOptimize(agentsim::refreshTiles(picture, {grabber.row(0), grabber.pitch()}, kWholeScreen));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kPixels * 4));
}

void registerAll() {
    for (auto* bench : {benchmark::RegisterBenchmark("BM_PlainCopy", BM_PlainCopy),
                        benchmark::RegisterBenchmark("BM_GrabWholeScreen", BM_GrabWholeScreen),
                        benchmark::RegisterBenchmark("BM_GrabUnchangedScreen", BM_GrabUnchangedScreen),
                        benchmark::RegisterBenchmark("BM_TilesAllChanged", BM_TilesAllChanged),
                        benchmark::RegisterBenchmark("BM_TilesNoneChanged", BM_TilesNoneChanged),
                        benchmark::RegisterBenchmark("BM_GrabAndFindChanges", BM_GrabAndFindChanges),
                        benchmark::RegisterBenchmark("BM_EncodeWholeScreen", BM_EncodeWholeScreen)}) {
        bench->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);
    }
}

}  // namespace

int main(int argc, char** argv) {
    return bench::runWithRatios(
        argc, argv, registerAll,
        "Ratios against a plain copy of the same 8 MB (wall time, process CPU time; a frame at 50 a second has 20 ms):",
        {
            {"BM_GrabWholeScreen", "BM_PlainCopy", "the server copies into shared memory"},
            {"BM_TilesAllChanged", "BM_PlainCopy", "convert, compare and store every pixel"},
            {"BM_TilesNoneChanged", "BM_PlainCopy", "compare every pixel"},
            {"BM_GrabAndFindChanges", "BM_PlainCopy", "a frame without damage tracking"},
            {"BM_GrabUnchangedScreen", "BM_PlainCopy", "a frame with nothing drawn"},
            {"BM_EncodeWholeScreen", "BM_PlainCopy", "a full update of two-colour tiles, for scale"},
        });
}
