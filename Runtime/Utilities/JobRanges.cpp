// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Utilities/JobRanges.h"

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
        ranges[rangeCount].start = begin;
        ranges[rangeCount].length = end + 1 - begin;
        ++rangeCount;
        begin = end + 1;
    }
    for (size_t i = 0; i < rangeCount; ++i)
        ranges[i].total = rangeCount;
    return rangeCount;
}
