// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Until the memory manager lands these entry points go straight to the system heap.
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Allocator/MemoryManager.h"

#include <cstdlib>
#include <cstring>
#include <malloc.h>

namespace
{
size_t RoundAlignment(size_t alignment)
{
    return ((alignment - 1) | 15) + 1;
}
}

void* AllocateMemory(size_t size, size_t alignment, MemLabelId, int, const char*, int)
{
    void* block = nullptr;
    if (posix_memalign(&block, RoundAlignment(alignment), size == 0 ? 1 : size) != 0)
        return nullptr;
    return block;
}

void* AllocateMemoryWithLabel(size_t size, MemLabelId label, size_t alignment, const char* file, int line)
{
    return AllocateMemory(size, alignment, label, kAllocateOptionNone, file, line);
}

void FreeMemory(void* pointer, MemLabelId)
{
    std::free(pointer);
}

void FreeMemoryNoexcept(void* pointer, MemLabelId label) noexcept
{
    FreeMemory(pointer, label);
}

void* ReallocateMemory(void* pointer, size_t size, size_t alignment, MemLabelId label, int options, const char* file, int line)
{
    if (pointer == nullptr)
        return AllocateMemory(size, alignment, label, options, file, line);
    if (size == 0)
    {
        FreeMemory(pointer, label);
        return nullptr;
    }
    void* block = AllocateMemory(size, alignment, label, options, file, line);
    if (block == nullptr)
        return nullptr;
    size_t oldSize = malloc_usable_size(pointer);
    std::memcpy(block, pointer, oldSize < size ? oldSize : size);
    FreeMemory(pointer, label);
    return block;
}

// The allocators behind the labels are not in yet: the lifecycle hooks have nothing to do.
void MemoryManager::ThreadInitialize(size_t)
{
}

void MemoryManager::ThreadCleanup()
{
}

void MemoryManager::FrameMaintenance(bool)
{
}

MemoryManager& GetMemoryManager()
{
    static MemoryManager manager;
    return manager;
}

void InitializeMemory()
{
    GetMemoryManager().ThreadInitialize(1048576);
}
