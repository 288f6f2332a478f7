// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// main() of korva_benchmarks: the runtime start-up the cases need (memory manager, job system), Google Benchmark,
// then one table that sets each engine figure beside its plain-library peers: median and minimum over the
// repetitions of the real time per iteration (the processor time per operation of one thread in the threaded
// cases, with the wall-time ratio beside it), the ratios engine / peer, and how the 10k-to-100k cases scale.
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

// Passes everything on to the console and keeps, by name, the real and the processor time per iteration of each
// run and its thread count.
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
            const std::string& name = run.run_name.function_name;
            m_Real[name].push_back(run.GetAdjustedRealTime());
            m_Processor[name].push_back(run.GetAdjustedCPUTime());
            m_Threads[name] = static_cast<int>(run.threads);
            m_Units[name] = benchmark::GetTimeUnitString(run.time_unit);
        }
    }

    // One line per figure: median and minimum over the repetitions and the ratios engine / peer (above 1: the
    // engine is slower). Where either side runs several threads, the figures and the first ratios are processor
    // time per operation of one thread (Google Benchmark adds the threads' processor times and divides by all their
    // iterations): that includes waiting for contended cache lines and locks, but not the time a thread stands
    // preempted on a machine shared with other work. The "wall" ratio beside them compares real time. Everywhere
    // else the figures are real time (the job cases' work runs on the workers).
    void PrintTable() const
    {
        std::printf("\n%-32s %-14s %12s %12s %10s %10s %10s\n", "case", "impl", "median", "min", "x median", "x min", "x wall");
        std::map<std::string, std::vector<std::string>> cases; // case -> implementations in name order
        for (const auto& [name, times] : m_Real)
        {
            const size_t slash = name.rfind('/');
            const std::string implementation = slash == std::string::npos ? name : name.substr(slash + 1);
            cases[slash == std::string::npos ? name : name.substr(0, slash)].push_back(implementation);
        }
        for (const auto& [caseName, implementations] : cases)
        {
            const std::string engineName = caseName + "/" + kEngine;
            const bool hasEngine = m_Real.count(engineName) != 0;
            for (const std::string& implementation : implementations)
            {
                const std::string name = caseName + "/" + implementation;
                const char* unit = m_Units.at(name).c_str();
                if (!hasEngine || implementation == kEngine)
                {
                    const Figures figures = FiguresOf(IsThreaded(name) ? m_Processor : m_Real, name);
                    std::printf("%-32s %-14s %9.3f %-2s %9.3f %-2s\n", caseName.c_str(), implementation.c_str(), figures.median,
                                unit, figures.minimum, unit);
                    continue;
                }
                // Both sides in the same measure: processor time when either runs several threads.
                const bool threaded = IsThreaded(name) || IsThreaded(engineName);
                const auto& times = threaded ? m_Processor : m_Real;
                const Figures engine = FiguresOf(times, engineName);
                const Figures figures = FiguresOf(times, name);
                std::printf("%-32s %-14s %9.3f %-2s %9.3f %-2s %10.2f %10.2f", caseName.c_str(), implementation.c_str(),
                            figures.median, unit, figures.minimum, unit, engine.median / figures.median,
                            engine.minimum / figures.minimum);
                if (threaded)
                    std::printf(" %10.2f", FiguresOf(m_Real, engineName).median / FiguresOf(m_Real, name).median);
                std::printf("\n");
            }
        }
        PrintScaling();
    }

private:
    struct Figures
    {
        double median = 0;
        double minimum = 0;
    };

    bool IsThreaded(const std::string& name) const { return m_Threads.at(name) > 1; }

    static Figures FiguresOf(const std::map<std::string, std::vector<double>>& runs, const std::string& name)
    {
        std::vector<double> times = runs.at(name);
        std::sort(times.begin(), times.end());
        const size_t count = times.size();
        const double median = count % 2 == 1 ? times[count / 2] : (times[count / 2 - 1] + times[count / 2]) / 2;
        return {median, times.front()};
    }

    // Cases measured at 10k and 100k items: the engine's median at 100k over the one at 10k (linear: 10).
    void PrintScaling() const
    {
        bool header = false;
        for (const auto& [name, times] : m_Real)
        {
            const std::string suffix = std::string("_100k/") + kEngine;
            if (name.size() <= suffix.size() || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
                continue;
            const std::string stem = name.substr(0, name.size() - suffix.size());
            const std::string smaller = stem + "_10k/" + kEngine;
            if (m_Real.count(smaller) == 0 || m_Units.at(name) != m_Units.at(smaller))
                continue;
            if (!header)
                std::printf("\n%-32s %12s\n", "scaling (engine, 100k / 10k)", "x median");
            header = true;
            std::printf("%-32s %12.2f\n", stem.c_str(), FiguresOf(m_Real, name).median / FiguresOf(m_Real, smaller).median);
        }
    }

    std::map<std::string, std::vector<double>> m_Real;
    std::map<std::string, std::vector<double>> m_Processor;
    std::map<std::string, int> m_Threads;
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
    RegisterRenderBenchmarks();

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintTable();
    benchmark::Shutdown();
    CleanupPhysicsBenchmarks();
    CleanupRenderBenchmarks();

    ShutdownJobSystem();
    CleanupJobSystem();
    return 0;
}
