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
};
