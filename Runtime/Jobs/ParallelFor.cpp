// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Jobs/ParallelFor.h"

#include <algorithm>
#include <atomic>
#include <chrono>

#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/JobSystem.h"

namespace
{
using Clock = std::chrono::steady_clock;

// How long a sleeping worker takes from the wake-up to its first item, as measured on Linux (a futex wake and the
// scheduler's latency): work shorter than this is finished by the caller alone before a worker could help.
constexpr std::chrono::nanoseconds kWorkerStartTime{20000};
// The work of one chunk: long enough that taking it from the shared counter costs nothing measurable, short enough
// that the caller seldom waits for a worker's last chunk.
constexpr std::chrono::nanoseconds kParallelForChunkTime{5000};

struct SharedLoop
{
    ParallelForBody body;
    void* userData;
    int64_t end;
    int64_t chunk;
    alignas(64) std::atomic<int64_t> next;
};

void RunChunks(SharedLoop& loop)
{
    for (;;)
    {
        const int64_t begin = loop.next.fetch_add(loop.chunk, std::memory_order_relaxed);
        if (begin >= loop.end)
            return;
        loop.body(loop.userData, begin, std::min(begin + loop.chunk, loop.end));
    }
}

void ChunkJob(void* userData, unsigned)
{
    RunChunks(*static_cast<SharedLoop*>(userData));
}
} // namespace

ParallelForPlan PlanParallelFor(int64_t itemCount, int64_t probeItems, double probeNanoseconds, int workers)
{
    const int64_t rest = itemCount - probeItems;
    if (workers <= 0 || probeItems <= 0 || rest <= 0)
        return {};
    // At least a nanosecond for the probe, so that an immeasurably fast one still gives a finite rate.
    const double nanosecondsPerItem = std::max(probeNanoseconds, 1.0) / static_cast<double>(probeItems);
    if (nanosecondsPerItem * static_cast<double>(rest) < static_cast<double>(kWorkerStartTime.count()))
        return {};
    const double chunkItems = static_cast<double>(kParallelForChunkTime.count()) / nanosecondsPerItem;
    ParallelForPlan plan;
    plan.m_ChunkItems = std::min(std::max(static_cast<int64_t>(chunkItems), probeItems), rest);
    const int64_t chunks = (rest + plan.m_ChunkItems - 1) / plan.m_ChunkItems;
    plan.m_HelperJobs = static_cast<int>(std::min<int64_t>(workers, chunks - 1));
    return plan;
}

void RunParallelFor(ParallelForBody body, void* userData, int64_t itemCount, int64_t minimumItemsPerJob)
{
    JobQueue* queue = GetJobQueue();
    const int workers = queue != nullptr ? queue->GetWorkerCount() : 0;
    const int64_t probe = std::max<int64_t>(minimumItemsPerJob, 1);
    if (workers == 0 || itemCount <= probe)
    {
        if (itemCount > 0)
            body(userData, 0, itemCount);
        return;
    }

    const Clock::time_point start = Clock::now();
    body(userData, 0, probe);
    const double probeNanoseconds = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
    const ParallelForPlan plan = PlanParallelFor(itemCount, probe, probeNanoseconds, workers);
    if (plan.m_HelperJobs == 0)
    {
        body(userData, probe, itemCount);
        return;
    }

    SharedLoop loop{body, userData, itemCount, plan.m_ChunkItems, {}};
    loop.next.store(probe, std::memory_order_relaxed);
    JobFence fence;
    ScheduleJobForEach(&fence, &ChunkJob, &loop, plan.m_HelperJobs);
    RunChunks(loop);
    // Helpers that start after the counter ran out return at once; ones still in a chunk are waited for.
    SyncFence(fence);
}

int64_t GetParallelForMaxCalls(int64_t itemCount, int64_t minimumItemsPerJob)
{
    const int64_t probe = std::max<int64_t>(minimumItemsPerJob, 1);
    return itemCount > 0 ? (itemCount + probe - 1) / probe : 0;
}
