// The benchmarks' shared reporter: it keeps each benchmark's time per iteration so
// that a program can print ratios against a baseline measured in the same run.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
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
