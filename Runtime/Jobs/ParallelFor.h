// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// A loop over n items that the calling thread runs with whatever workers join it, and that it runs alone when the
// work is too small to pay for them.
#pragma once

#include <cstdint>

/// Runs items [begin, end) of the loop.
using ParallelForBody = void (*)(void* userData, int64_t begin, int64_t end);

/// How RunParallelFor shares the items after its probe: chunks of `m_ChunkItems` taken by the caller and by
/// `m_HelperJobs` worker jobs; no helper jobs means the caller runs the rest alone.
struct ParallelForPlan
{
    int64_t m_ChunkItems = 0;
    int m_HelperJobs = 0;
};

/// The plan for the `itemCount - probeItems` items left after the caller ran `probeItems` in `probeNanoseconds`,
/// with `workers` workers: none when the rest would take less than a worker takes to start; otherwise chunks of
/// about kParallelForChunkTime (at least `probeItems`, at most the rest) and one helper job per chunk beyond the
/// caller's first, at most one per worker.
ParallelForPlan PlanParallelFor(int64_t itemCount, int64_t probeItems, double probeNanoseconds, int workers);

/// Runs `body` over [0, itemCount) and returns when every item has run. The calling thread first runs
/// `minimumItemsPerJob` items and times them; when the rest would take less at that rate than workers take to
/// start, it runs the rest alone. Otherwise the rest is cut into chunks of about kParallelForChunkTime each, taken
/// one at a time from a shared counter by the caller and by the workers that arrive, so that a late or preempted
/// worker delays the loop by one chunk at most. Without workers, or with at most `minimumItemsPerJob` items, the
/// whole loop runs here. Any thread; `body` must be safe to run on several threads at once.
void RunParallelFor(ParallelForBody body, void* userData, int64_t itemCount, int64_t minimumItemsPerJob);

/// The most calls of the body one RunParallelFor over `itemCount` items makes with this minimum (every call but the
/// last covers at least `minimumItemsPerJob` items): room enough for a caller that notes something per call.
int64_t GetParallelForMaxCalls(int64_t itemCount, int64_t minimumItemsPerJob);
