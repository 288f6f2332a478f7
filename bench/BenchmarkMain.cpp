// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// main() of korva_benchmarks: the runtime start-up the cases need (memory manager, job system), Google Benchmark,
// then one table that sets each engine figure beside its plain-library peers: median and minimum over the
// repetitions of the real time per iteration (the processor time per operation of one thread in the threaded
// cases), and the ratios engine / peer.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Threads/Thread.h"
#include "bench/BenchmarkCases.h"

namespace
{
// Benchmarks are named "<case>/<implementation>"; the implementation "korva" is the engine's path.
constexpr const char kEngine[] = "korva";

// Passes everything on to the console and keeps the real time per iteration of each run, by name.
class CollectingReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
        {
            if (run.run_type != Run::RT_Iteration || run.error_occurred || run.iterations == 0)
                continue;
            // The function name without the "/real_time" and "/threads:N" suffixes (cases carry their thread count).
            // Threaded cases count the processor time one thread spends per operation (Google Benchmark adds the
            // threads' processor times and divides by all their iterations): it includes waiting for contended
            // cache lines and locks, but not the time the threads stand preempted on a machine shared with other
            // work. The other cases count real time (the job cases' work runs on the workers).
            const std::string& name = run.run_name.function_name;
            m_Times[name].push_back(run.threads > 1 ? run.GetAdjustedCPUTime() : run.GetAdjustedRealTime());
            m_Units[name] = benchmark::GetTimeUnitString(run.time_unit);
        }
    }

    void PrintTable() const
    {
        std::printf("\n%-32s %-14s %12s %12s %10s %10s\n", "case", "impl", "median", "min", "x median", "x min");
        std::map<std::string, std::vector<std::string>> cases; // case -> implementations in name order
        for (const auto& [name, times] : m_Times)
        {
            const size_t slash = name.rfind('/');
            const std::string implementation = slash == std::string::npos ? name : name.substr(slash + 1);
            cases[slash == std::string::npos ? name : name.substr(0, slash)].push_back(implementation);
        }
        for (const auto& [caseName, implementations] : cases)
        {
            const std::string engineName = caseName + "/" + kEngine;
            const bool hasEngine = m_Times.count(engineName) != 0;
            const Figures engine = hasEngine ? FiguresOf(engineName) : Figures{};
            for (const std::string& implementation : implementations)
            {
                const std::string name = caseName + "/" + implementation;
                const Figures figures = FiguresOf(name);
                const char* unit = m_Units.at(name).c_str();
                if (!hasEngine || implementation == kEngine)
                {
                    std::printf("%-32s %-14s %9.3f %-2s %9.3f %-2s\n", caseName.c_str(), implementation.c_str(),
                                figures.median, unit, figures.minimum, unit);
                    continue;
                }
                // The ratio engine / peer: above 1 the engine is slower.
                std::printf("%-32s %-14s %9.3f %-2s %9.3f %-2s %10.2f %10.2f\n", caseName.c_str(), implementation.c_str(),
                            figures.median, unit, figures.minimum, unit, engine.median / figures.median,
                            engine.minimum / figures.minimum);
            }
        }
    }

private:
    struct Figures
    {
        double median = 0;
        double minimum = 0;
    };

    Figures FiguresOf(const std::string& name) const
    {
        std::vector<double> times = m_Times.at(name);
        std::sort(times.begin(), times.end());
        const size_t count = times.size();
        const double median = count % 2 == 1 ? times[count / 2] : (times[count / 2 - 1] + times[count / 2]) / 2;
        return {median, times.front()};
    }

    std::map<std::string, std::vector<double>> m_Times;
    std::map<std::string, std::string> m_Units;
};
} // namespace

int main(int argc, char** argv)
{
    SetMainThreadID();
    InitializeMemory();
    InitializeJobSystem();
    RegisterAllocationBenchmarks();
    RegisterJobBenchmarks();
    RegisterArchiveBenchmarks();
    RegisterSerializeBenchmarks();
    RegisterPhysicsBenchmarks();

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintTable();
    benchmark::Shutdown();
    CleanupPhysicsBenchmarks();

    ShutdownJobSystem();
    CleanupJobSystem();
    return 0;
}
