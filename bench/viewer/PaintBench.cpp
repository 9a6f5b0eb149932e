// From a decoded full-HD update to the painted pixels on Qt's offscreen
// platform: the whole picture invalidated as the window does it after an
// update (view coordinates from framebuffer areas), then the paint that shows
// it, unscaled, at 75 % and fitted to a 1280 x 720 room. Median of 20 runs.
// The reference is a plain copy of the same frame's bytes.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEvent>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bench/support/RatioReport.h"
#include "viewer/core/Framebuffer.h"
#include "viewer/ui/ScrollContainer.h"

using namespace rurovaz;
using namespace rurovaz::viewer;

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
const Rect kFullHd{0, 0, kWidth, kHeight};

Framebuffer& picture() {
    static Framebuffer framebuffer;
    if (framebuffer.width() == 0) {
        framebuffer.resize(kWidth, kHeight);
        for (int y = 0; y < kHeight; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(framebuffer.row(y));
            for (int x = 0; x < kWidth; ++x) {
                row[x] = static_cast<uint32_t>((x * 7) ^ (y * 13)) & 0xFFFFFF;
            }
        }
    }
    return framebuffer;
}

// Counts the view's paint events, so the figures are known to include a paint each.
class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++paints;
        }
        return QObject::eventFilter(watched, event);
    }
};

// The container as the frame holds it, showing the picture at one scale in a room of the given size.
void paintUpdates(benchmark::State& state, ScaleMode mode, Scale fixed, QSize room) {
    ScrollContainer container;
    container.resize(room + QSize(2, 2));
    container.view()->setFramebuffer(&picture());
    container.setFramebufferSize(Size{kWidth, kHeight});
    container.setScaleMode(mode, fixed);
    container.show();
    QCoreApplication::processEvents();
    PaintCounter counter;
    container.view()->installEventFilter(&counter);
    for (auto _ : state) {
        container.view()->invalidate(kFullHd);
        QCoreApplication::processEvents();
    }
    state.counters["view_width"] = container.view()->width();
    state.counters["paints_per_update"] = static_cast<double>(counter.paints) / static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void BM_PaintUnscaled(benchmark::State& state) {
    paintUpdates(state, ScaleMode::Actual, scales::kActual, QSize(kWidth, kHeight));
}

void BM_PaintThreeQuarters(benchmark::State& state) {
    paintUpdates(state, ScaleMode::Fixed, scales::kThreeQuarters, QSize(kWidth, kHeight));
}

void BM_PaintFitTo1280x720(benchmark::State& state) {
    paintUpdates(state, ScaleMode::Fit, scales::kActual, QSize(1280, 720));
}

void BM_PlainCopyOfTheFrame(benchmark::State& state) {
    std::vector<uint8_t> target(picture().stride() * kHeight);
    for (auto _ : state) {
        std::memcpy(target.data(), picture().row(0), target.size());
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void registerAll() {
    struct Entry {
        const char* name;
        void (*function)(benchmark::State&);
    };
    for (const Entry& entry :
         {Entry{"BM_PaintUnscaled", BM_PaintUnscaled}, Entry{"BM_PaintThreeQuarters", BM_PaintThreeQuarters},
          Entry{"BM_PaintFitTo1280x720", BM_PaintFitTo1280x720},
          Entry{"BM_PlainCopyOfTheFrame", BM_PlainCopyOfTheFrame}}) {
        benchmark::RegisterBenchmark(entry.name, entry.function)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Repetitions(20)
            ->ReportAggregatesOnly(true);
    }
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    // The medians themselves are in the table above the ratios.
    return bench::runWithRatios(argc, argv, registerAll,
                                "Full-HD update to painted pixels against a plain copy of the frame (wall, CPU):",
                                {{"BM_PaintUnscaled", "BM_PlainCopyOfTheFrame", "goal: under 8 ms"},
                                 {"BM_PaintThreeQuarters", "BM_PlainCopyOfTheFrame", "goal: under 12 ms"},
                                 {"BM_PaintFitTo1280x720", "BM_PlainCopyOfTheFrame", "goal: under 12 ms"}});
}
