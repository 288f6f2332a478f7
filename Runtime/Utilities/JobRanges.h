// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Cutting a sorted work list into job ranges.
#pragma once

#include <cstddef>
#include <cstdint>

struct JobRange
{
    uint64_t start;
    uint64_t length;
    uint64_t total;  // number of ranges of the split, written into every range
};
static_assert(sizeof(JobRange) == 24);

/// Splits `keys` (sorted so that equal keys are adjacent; leading nulls skipped) into at most about
/// `maxJobs` ranges of at least ceil(count / maxJobs) keys, never splitting a run of equal keys.
/// `ranges` must hold maxJobs entries. Returns the number of ranges, 0 when every key is null.
size_t SplitIntoJobRanges(const void* const* keys, size_t count, size_t maxJobs, JobRange* ranges);
