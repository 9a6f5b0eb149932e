/*
 * The reporter notes median times on their way to the usual console table; printRatio then divides
 * one benchmark's medians by another's, so it has something to print only after the run.
 */
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace rurovaz::bench {

// Keeps each benchmark's median wall and process CPU time per iteration over its repetitions for the ratios.
class RecordingReporter : public benchmark::ConsoleReporter {
public:
    struct Times {
        double wall = 0;
        double cpu = 0;
    };

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                // The key leaves out arguments and repetition suffixes, so a later variant of the
                // same function overwrites an earlier one.
                times[run.run_name.function_name] = Times{run.GetAdjustedRealTime(), run.GetAdjustedCPUTime()};
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, Times> times;
};

inline void printRatio(const RecordingReporter& reporter, const char* measured, const char* reference,
                       const char* goal) {
    const auto m = reporter.times.find(measured);
    const auto r = reporter.times.find(reference);
    // A side without a median, say filtered out or run just once, drops the line without a
    // message.
    if (m == reporter.times.end() || r == reporter.times.end() || r->second.wall <= 0 || r->second.cpu <= 0) {
        return;
    }
    std::printf("%-26s / %-28s %5.2f %5.2f  (%s)\n", measured, reference, m->second.wall / r->second.wall,
                m->second.cpu / r->second.cpu, goal);
}

}  // namespace rurovaz::bench
