// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The job system against oneTBB: single-job groups scheduled and waited for, and the engine's parallel-for over a
// million cheap items, and over a million items of about 200 operations each, against tbb::parallel_for and the
// serial loop.
#include <benchmark/benchmark.h>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_group.h>
#include <utility>
#include <vector>

#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Jobs/ParallelFor.h"
#include "bench/BenchmarkCases.h"

namespace
{
constexpr int kItems = 1000000;
constexpr int kMinimumItemsPerJob = 4096;

void NothingJob(void*) {}

void SingleJobKorva(benchmark::State& state)
{
    for (auto _ : state)
    {
        JobFence fence;
        ScheduleJob(&fence, &NothingJob, nullptr);
        SyncFence(fence);
    }
}

void SingleJobTbb(benchmark::State& state)
{
    tbb::task_group group;
    for (auto _ : state)
    {
        group.run([] {});
        group.wait();
    }
}

struct Items
{
    std::vector<float> in = std::vector<float>(kItems, 1.0f);
    std::vector<float> out = std::vector<float>(kItems, 0.0f);
};

void JobTransform(Items& items, int64_t begin, int64_t end)
{
    const float* in = items.in.data();
    float* out = items.out.data();
    for (int64_t i = begin; i < end; ++i)
        out[i] = in[i] * 1.5f + 1.0f;
}

// About 200 floating-point operations per item: a hundred dependent multiply-adds, so that the loop is bound by
// the processor rather than by memory and the parallel-for's speed-up over the serial loop can show. Never inlined:
// the serial loop, the engine's jobs and TBB's bodies all run the same machine code (inlined into the serial loop
// alone, it was vectorised there and nowhere else, which made the serial loop three times faster per item).
[[gnu::noinline]] void HeavyTransform(Items& items, int64_t begin, int64_t end)
{
    const float* in = items.in.data();
    float* out = items.out.data();
    for (int64_t i = begin; i < end; ++i)
    {
        float x = in[i];
        for (int k = 0; k < 100; ++k)
            x = x * 0.999f + 0.001f;
        out[i] = x;
    }
}

using ItemsBody = void (*)(Items&, int64_t, int64_t);

template <ItemsBody Body> void ItemsLoop(void* userData, int64_t begin, int64_t end)
{
    Body(*static_cast<Items*>(userData), begin, end);
}

template <ItemsBody Body> void ParallelForKorva(benchmark::State& state)
{
    Items items;
    for (auto _ : state)
    {
        RunParallelFor(&ItemsLoop<Body>, &items, kItems, kMinimumItemsPerJob);
        benchmark::DoNotOptimize(items.out.data());
    }
}

template <ItemsBody Body> void ParallelForTbb(benchmark::State& state)
{
    Items items;
    for (auto _ : state)
    {
        tbb::parallel_for(tbb::blocked_range<int64_t>(0, kItems, kMinimumItemsPerJob),
                          [&items](const tbb::blocked_range<int64_t>& range) { Body(items, range.begin(), range.end()); });
        benchmark::DoNotOptimize(items.out.data());
    }
}

template <ItemsBody Body> void ParallelForSerial(benchmark::State& state)
{
    Items items;
    for (auto _ : state)
    {
        Body(items, 0, kItems);
        benchmark::DoNotOptimize(items.out.data());
    }
}
} // namespace

void RegisterJobBenchmarks()
{
    benchmark::RegisterBenchmark("single_job_schedule_sync/korva", &SingleJobKorva)->UseRealTime();
    benchmark::RegisterBenchmark("single_job_schedule_sync/tbb", &SingleJobTbb)->UseRealTime();
    // Memory-bound (one multiply-add per item) and compute-bound (about 200 operations per item); the goal of the
    // second: the engine at least 4x faster than the serial loop on 8 threads (ratio korva / serial at most 0.25).
    const std::pair<const char*, void (*)(benchmark::State&)> cases[] = {
        {"parallel_for_1M_items/korva", &ParallelForKorva<&JobTransform>},
        {"parallel_for_1M_items/tbb", &ParallelForTbb<&JobTransform>},
        {"parallel_for_1M_items/serial", &ParallelForSerial<&JobTransform>},
        {"parallel_for_1M_heavy_items/korva", &ParallelForKorva<&HeavyTransform>},
        {"parallel_for_1M_heavy_items/tbb", &ParallelForTbb<&HeavyTransform>},
        {"parallel_for_1M_heavy_items/serial", &ParallelForSerial<&HeavyTransform>},
    };
    for (const auto& [name, body] : cases)
        benchmark::RegisterBenchmark(name, body)->UseRealTime()->Unit(benchmark::kMicrosecond);
}
