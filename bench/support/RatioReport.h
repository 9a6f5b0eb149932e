#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "common/core/Log.h"

// The ratios every benchmark program prints after its table: a measured
// benchmark's median time against its physical reference's.
namespace rurovaz::bench {

// Keeps each benchmark's median wall and process CPU time per iteration over its repetitions.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    struct Times {
        double wall = 0;
        double cpu = 0;
    };

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                times[run.run_name.function_name] = Times{run.GetAdjustedRealTime(), run.GetAdjustedCPUTime()};
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // One line: the two names, the wall-time and CPU-time ratios, and the note. Nothing when either did not run.
    // `againstCpu` divides both by the reference's CPU time (a single-threaded reference whose wall time also
    // holds its waits).
    void printRatio(const char* measured, const char* reference, const char* note, bool againstCpu = false) const {
        const auto m = times.find(measured);
        const auto r = times.find(reference);
        if (m == times.end() || r == times.end() || r->second.wall <= 0 || r->second.cpu <= 0) {
            return;
        }
        const double base = againstCpu ? r->second.cpu : r->second.wall;
        std::printf("%-26s / %-28s %5.2f %5.2f  (%s)\n", measured, reference, m->second.wall / base,
                    m->second.cpu / r->second.cpu, note);
    }

    std::map<std::string, Times> times;
};

struct Ratio {
    const char* measured;
    const char* reference;
    const char* note;
};

// The whole of a benchmark program: registers and runs its benchmarks (the log
// kept off the console), then prints `heading` and each ratio.
inline int runWithRatios(int argc, char** argv, void (*registerAll)(), const char* heading,
                         std::initializer_list<Ratio> ratios) {
    Log::setConsoleOutput(false);
    benchmark::Initialize(&argc, argv);
    registerAll();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::printf("\n%s\n", heading);
    for (const Ratio& ratio : ratios) {
        reporter.printRatio(ratio.measured, ratio.reference, ratio.note);
    }
    return 0;
}

}  // namespace rurovaz::bench
