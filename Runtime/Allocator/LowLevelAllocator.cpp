// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Allocator/LowLevelAllocator.h"

#include <cstdlib>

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
