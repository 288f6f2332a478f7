// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// How many jobs a loop over n items gets and which items each job covers, and the packing of variable runs of items
// into fixed-size blocks.
#pragma once

#include <cstdint>

#include "Runtime/Utilities/DynamicArray.h"

// The items one job of a parallel-for covers. Every range of one call carries the same job count.
struct JobRange
{
    int64_t m_Start = 0;
    int64_t m_Count = 0;
    int64_t m_JobCount = 0;
};

// A block of ranges: the index of its first range in the range array and how many ranges it holds. Also the result of
// AddBlockRanges: the first range added and how many.
struct BlockRange
{
    int64_t m_FirstRange = 0;
    int64_t m_RangeCount = 0;
};

// Where AddBlockRanges continues: ranges never cross a block boundary, and each call's items start where the
// previous call's left off in the current block.
struct BlockRangeState
{
    int64_t m_BlockIndex = 0;       // the block being filled
    int64_t m_ItemsInBlock = 0;     // items already in it
    uint32_t m_BatchCounter = 0;    // one per AddBlockRanges call
    BlockRange* m_Blocks = nullptr; // caller-owned, large enough for every block the calls open
    int64_t m_BlockCapacity = 0;    // items per block
};

/// Jobs for `itemCount` items of at least `minimumItemsPerJob` each: min(2 x workers + 2, ceil(items / minimum), 16),
/// 1 without workers. Any thread.
int ComputeJobCount(int itemCount, int minimumItemsPerJob);
/// Fills `ranges` (room for ComputeJobCount entries) and returns how many it filled.
int BuildJobRanges(JobRange* ranges, int itemCount, int minimumItemsPerJob);
/// Splits `itemCount` items into at most `jobCount` equal ranges (the last takes the rest); returns the number of
/// ranges, which can be below `jobCount`. `ranges` has room for `jobCount` entries.
int BuildJobRangesForCount(JobRange* ranges, int itemCount, int jobCount);

/// Appends the ranges for `itemCount` more items to `ranges` (start relative to this call's first item, job count not
/// written) and their batch counter to `batchIndices`, opening blocks as they fill; returns the ranges added.
BlockRange AddBlockRanges(BlockRangeState& state, int64_t itemCount, dynamic_array<JobRange>& ranges,
                          dynamic_array<uint32_t>& batchIndices);
/// One past the last range of the last block that has ranges; 0 when none has.
int64_t GetBlockRangesEnd(const BlockRange* blocks, int64_t blockCount);
/// Takes a range from the end of the last non-empty block after `ownBlock` and returns its index; -1 when there is
/// none. Not atomic: callers serialise it.
int64_t StealBlockRange(BlockRange* blocks, int64_t blockCount, int64_t ownBlock);
