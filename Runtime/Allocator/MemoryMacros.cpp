// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Allocator/MemoryMacros.h"

#include "Runtime/Allocator/MemoryManager.h"

// Forwards each call to the one memory manager with its arguments put in the manager's order.
// Nothing is checked or kept here, so null, zero sizes and failures are handled by the manager,
// and a block must be freed under the label that it was allocated with.
void* AllocateMemory(size_t size, size_t alignment, MemLabelId label, int options, const char* file, int line)
{
    return GetMemoryManager().Allocate(size, alignment, label, options, file, line);
}

void* AllocateMemoryWithLabel(size_t size, MemLabelId label, size_t alignment, const char* file, int line)
{
    return GetMemoryManager().Allocate(size, alignment, label, kAllocateOptionNone, file, line);
}

void FreeMemory(void* pointer, MemLabelId label)
{
    GetMemoryManager().Deallocate(pointer, label);
}

void FreeMemoryNoexcept(void* pointer, MemLabelId label) noexcept
{
    GetMemoryManager().Deallocate(pointer, label);
}

void* ReallocateMemory(void* pointer, size_t size, size_t alignment, MemLabelId label, int options, const char* file, int line)
{
    return GetMemoryManager().Reallocate(pointer, size, alignment, label, options, file, line);
}
