// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The job system against oneTBB: single-job groups scheduled and waited for, and the engine's range-split
// parallel-for over a million cheap items against tbb::parallel_for and the serial loop.
#include <benchmark/benchmark.h>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_group.h>
#include <vector>

#include "Runtime/Jobs/JobRange.h"
#include "Runtime/Jobs/JobSystem.h"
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
    JobRange ranges[16];
};

void JobTransform(Items& items, int64_t begin, int64_t end)
{
    const float* in = items.in.data();
    float* out = items.out.data();
    for (int64_t i = begin; i < end; ++i)
        out[i] = in[i] * 1.5f + 1.0f;
}

void RangeJob(void* userData, unsigned index)
{
    Items& items = *static_cast<Items*>(userData);
    const JobRange& range = items.ranges[index];
    JobTransform(items, range.m_Start, range.m_Start + range.m_Count);
}

void ParallelForKorva(benchmark::State& state)
{
    Items items;
    for (auto _ : state)
    {
        const int count = BuildJobRanges(items.ranges, kItems, kMinimumItemsPerJob);
        JobFence fence;
        ScheduleJobForEach(&fence, &RangeJob, &items, count);
        SyncFence(fence);
        benchmark::DoNotOptimize(items.out.data());
    }
}

void ParallelForTbb(benchmark::State& state)
{
    Items items;
    for (auto _ : state)
    {
        tbb::parallel_for(tbb::blocked_range<int64_t>(0, kItems, kMinimumItemsPerJob),
                          [&items](const tbb::blocked_range<int64_t>& range) { JobTransform(items, range.begin(), range.end()); });
        benchmark::DoNotOptimize(items.out.data());
    }
}

void ParallelForSerial(benchmark::State& state)
{
    Items items;
    for (auto _ : state)
    {
        JobTransform(items, 0, kItems);
        benchmark::DoNotOptimize(items.out.data());
    }
}
} // namespace

void RegisterJobBenchmarks()
{
    benchmark::RegisterBenchmark("single_job_schedule_sync/korva", &SingleJobKorva)->UseRealTime();
    benchmark::RegisterBenchmark("single_job_schedule_sync/tbb", &SingleJobTbb)->UseRealTime();
    benchmark::RegisterBenchmark("parallel_for_1M_items/korva", &ParallelForKorva)->UseRealTime()->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("parallel_for_1M_items/tbb", &ParallelForTbb)->UseRealTime()->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("parallel_for_1M_items/serial", &ParallelForSerial)->UseRealTime()->Unit(benchmark::kMicrosecond);
}
