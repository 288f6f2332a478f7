// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Utilities/JobRanges.h"

// Cuts a sorted key list into ranges for jobs, and separately gathers the fences of such jobs into
// a compact list. A range first takes the rounded-up share, then grows while the next key equals
// its last one. With 10 keys A A A A B B C C C C and maxJobs 4 the share is 3, giving ranges of 4
// and 6 keys.
size_t SplitIntoJobRanges(const void* const* keys, size_t count, size_t maxJobs, JobRange* ranges)
{
    size_t begin = 0;
    while (begin < count && keys[begin] == nullptr)
        ++begin;
    if (begin >= count || maxJobs == 0)
        return 0;

    const size_t perJob = (count + maxJobs - 1) / maxJobs;
    size_t rangeCount = 0;
    while (begin < count)
    {
        size_t end = begin + perJob - 1;
        if (end > count - 1)
            end = count - 1;
        while (end + 1 < count && keys[end + 1] == keys[end])
            ++end;
        ranges[rangeCount].m_Start = static_cast<int64_t>(begin);
        ranges[rangeCount].m_Count = static_cast<int64_t>(end + 1 - begin);
        ++rangeCount;
        begin = end + 1;
    }
    // The total is known only after the last cut, so the job counts are filled in afterwards.
    for (size_t i = 0; i < rangeCount; ++i)
        ranges[i].m_JobCount = static_cast<int64_t>(rangeCount);
    return rangeCount;
}

size_t CollectDistinctFences(JobFence* const* fences, size_t count, JobFence* outFences)
{
    size_t written = 0;
    for (size_t i = 0; i < count; ++i)
    {
        JobFence& fence = *fences[i];
        bool empty = fence == JobFence();
        // Only the last written fence is compared, so A, A, B, A yields A, B, A.
        if (!empty && (written == 0 || !(outFences[written - 1] == fence)))
            outFences[written++] = fence;
        fence.Clear();
    }
    return written;
}
