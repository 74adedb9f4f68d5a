// The benchmarks' shared reporter: it keeps each benchmark's time per iteration so
// that a program can print ratios against a baseline measured in the same run.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

class ratio_reporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> nanoseconds;

    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs)
            if (run.run_type == Run::RT_Iteration)
                nanoseconds[run.benchmark_name()] =
                    run.GetAdjustedRealTime() * benchmark::GetTimeUnitMultiplier(benchmark::kNanosecond) /
                    benchmark::GetTimeUnitMultiplier(run.time_unit);
    }

    // Prints "name / baseline = ratio" when both ran.
    void print_ratio(const char *name, const char *baseline) const
    {
        const auto a = nanoseconds.find(name), b = nanoseconds.find(baseline);
        if (a != nanoseconds.end() && b != nanoseconds.end() && b->second > 0)
            std::printf("%-36s / %-34s = %6.2f\n", name, baseline, a->second / b->second);
    }
};

// A benchmark program's whole main: the benchmarks the command line names, then the
// ratio of each {name, baseline} pair.
inline int run_benchmarks_printing_ratios(int argc, char **argv,
                                          std::initializer_list<std::pair<const char *, const char *>> pairs)
{
    benchmark::Initialize(&argc, argv);
    ratio_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nRatios (time of the first over the baseline):\n");
    for (const auto &[name, baseline] : pairs)
        reporter.print_ratio(name, baseline);
    benchmark::Shutdown();
    return 0;
}
