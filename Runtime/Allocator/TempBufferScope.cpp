// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Allocator/TempBufferScope.h"

#include "Runtime/Allocator/MemoryMacros.h"

// Keeps pointer and label together so the destructor can free the heap buffer; a holder that never
// allocated passes null to FreeMemory.
TempBufferScope::~TempBufferScope()
{
    FreeMemory(m_Pointer, m_Label);
}

void* TempBufferScope::Allocate(size_t size, size_t alignment)
{
    m_Pointer = AllocateMemory(size, alignment, kMemTempAlloc, kAllocateOptionNone, __FILE__, __LINE__);
    m_Label = kMemTempAlloc;
    return m_Pointer;
}
