// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Allocator/LowLevelAllocator.h"

#include <cstdint>
#include <cstdlib>

#include <sys/mman.h>
#include <unistd.h>

// Thin forwards to the C heap, plus a page-granular discard that gives memory back without freeing
// the block.
void* LowLevelAllocator::Malloc(size_t size)
{
    return std::malloc(size);
}

void* LowLevelAllocator::Realloc(void* pointer, size_t size)
{
    return std::realloc(pointer, size);
}

void LowLevelAllocator::Free(void* pointer)
{
    if (pointer != nullptr)
        std::free(pointer);
}

void LowLevelAllocator::DiscardPages(void* start, size_t size)
{
    static const uintptr_t pageSize = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    // The start rounds up and the end rounds down: with 4096-byte pages, a range from 100 to 9000
    // discards 4096 to 8192 only.
    const uintptr_t first = (reinterpret_cast<uintptr_t>(start) + pageSize - 1) & ~(pageSize - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(start) + size) & ~(pageSize - 1);
    if (first < end)
        madvise(reinterpret_cast<void*>(first), end - first, MADV_DONTNEED);
}
