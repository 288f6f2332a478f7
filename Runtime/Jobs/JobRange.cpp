// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Jobs/JobRange.h"

#include <algorithm>

#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/JobSystem.h"

namespace
{
constexpr int kMaxJobsPerLoop = 16;
}

int ComputeJobCount(int itemCount, int minimumItemsPerJob)
{
    // A missing queue counts as zero workers, so a loop planned before start-up gets one job, even
    // for zero items.
    JobQueue* queue = GetJobQueue();
    int workers = queue != nullptr ? queue->GetWorkerCount() : 0;
    if (workers == 0)
        return 1;
    // A minimum below one item per job means one.
    // In 64 bits: item counts near 2^31 overflow the rounding up.
    const int64_t minimum = std::max(minimumItemsPerJob, 1);
    const int64_t byItems = (static_cast<int64_t>(itemCount) + minimum - 1) / minimum;
    // With 3 workers, 100 items and a minimum of 10 this is min(8, 10, 16) = 8 jobs. With workers,
    // zero items give zero jobs.
    return static_cast<int>(std::min<int64_t>({2 * static_cast<int64_t>(workers) + 2, byItems, kMaxJobsPerLoop}));
}

int BuildJobRanges(JobRange* ranges, int itemCount, int minimumItemsPerJob)
{
    return BuildJobRangesForCount(ranges, itemCount, ComputeJobCount(itemCount, minimumItemsPerJob));
}

int BuildJobRangesForCount(JobRange* ranges, int itemCount, int jobCount)
{
    // In 64 bits: item counts near 2^31 overflow the rounding up.
    const int64_t items = itemCount;
    // Zero items or jobs make this 0 and the count below 0, which also avoids dividing by zero.
    const int64_t perJob = jobCount > 0 ? (items + jobCount - 1) / jobCount : 0;
    // Counted again because rounding up can use the items up early: 9 items for 8 jobs give 2 per
    // job, so 5 ranges, the last with 1 item.
    const int count = perJob > 0 ? static_cast<int>((items + perJob - 1) / perJob) : 0;
    for (int i = 0; i < count; ++i)
    {
        ranges[i].m_Start = static_cast<int64_t>(i) * perJob;
        ranges[i].m_Count = i + 1 < count ? perJob : itemCount - static_cast<int64_t>(count - 1) * perJob;
        ranges[i].m_JobCount = count;
    }
    return count;
}

BlockRange AddBlockRanges(BlockRangeState& state, int64_t itemCount, dynamic_array<JobRange>& ranges,
                          dynamic_array<uint32_t>& batchIndices)
{
    const int64_t first = static_cast<int64_t>(ranges.size());
    int64_t offset = 0;
    while (offset < itemCount)
    {
        // Checked only while items remain, so a block that is exactly full stays current and no
        // empty block is opened after it. The capacity must be positive, or the loop would never
        // advance.
        if (state.m_ItemsInBlock >= state.m_BlockCapacity)
        {
            ++state.m_BlockIndex;
            state.m_Blocks[state.m_BlockIndex] = BlockRange{static_cast<int64_t>(ranges.size()), 0};
            state.m_ItemsInBlock = 0;
        }
        // With a capacity of 4 and 3 items already in the block, 6 new items become ranges of 1, 4
        // and 1, all with the same batch counter.
        int64_t count = std::min(state.m_BlockCapacity - state.m_ItemsInBlock, itemCount - offset);
        JobRange range;
        range.m_Start = offset;
        range.m_Count = count;
        ranges.push_back(range);
        batchIndices.push_back(state.m_BatchCounter);
        ++state.m_Blocks[state.m_BlockIndex].m_RangeCount;
        state.m_ItemsInBlock += count;
        offset += count;
    }
    // Advances even for a call without items, which adds no range.
    ++state.m_BatchCounter;
    return BlockRange{first, static_cast<int64_t>(ranges.size()) - first};
}

int64_t GetBlockRangesEnd(const BlockRange* blocks, int64_t blockCount)
{
    for (int64_t i = blockCount - 1; i >= 0; --i)
    {
        if (blocks[i].m_RangeCount != 0)
            return blocks[i].m_FirstRange + blocks[i].m_RangeCount;
    }
    return 0;
}

int64_t StealBlockRange(BlockRange* blocks, int64_t blockCount, int64_t ownBlock)
{
    for (int64_t i = blockCount - 1; i > ownBlock; --i)
    {
        if (blocks[i].m_RangeCount != 0)
        {
            // Lowering the count gives the last range away and leaves the rest contiguous: first
            // range 4 with count 3 returns 6 and keeps 4 and 5.
            --blocks[i].m_RangeCount;
            return blocks[i].m_FirstRange + blocks[i].m_RangeCount;
        }
    }
    return -1;
}
