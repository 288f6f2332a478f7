// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The system heap calls every allocator takes its memory from. Never routes through the memory manager.
#pragma once

#include <cstddef>

class LowLevelAllocator
{
public:
    /// Returns null when the system refuses; any thread.
    static void* Malloc(size_t size);
    /// The old size is not needed; returns null on failure and the old block stays valid.
    static void* Realloc(void* pointer, size_t size);
    /// Null is ignored.
    static void Free(void* pointer);
    /// Hands the whole pages inside [start, start + size) of a live block back to the system: they leave resident
    /// memory and read as zero when next touched. The block stays allocated; any thread.
    static void DiscardPages(void* start, size_t size);
};
