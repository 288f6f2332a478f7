// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Cutting a sorted work list into job ranges, and gathering the fences those jobs leave behind.
#pragma once

#include <cstddef>

#include "Runtime/Jobs/JobFence.h"
#include "Runtime/Jobs/JobRange.h"

/// Splits `keys` (sorted so that equal keys are adjacent; leading nulls skipped) into at most about
/// `maxJobs` ranges of at least ceil(count / maxJobs) keys, never splitting a run of equal keys.
/// `ranges` must hold maxJobs entries; each gets the number of ranges as its job count. Returns the
/// number of ranges, 0 when every key is null. Any thread.
size_t SplitIntoJobRanges(const void* const* keys, size_t count, size_t maxJobs, JobRange* ranges);

/// Appends each referenced fence to `outFences` in order unless it is empty or equals the fence appended
/// last, and resets every referenced fence to empty. `outFences` must hold `count` entries. Returns the
/// number written. Any thread.
size_t CollectDistinctFences(JobFence* const* fences, size_t count, JobFence* outFences);
