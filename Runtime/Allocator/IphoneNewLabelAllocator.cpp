// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Allocator/IphoneNewLabelAllocator.h"

#include <cstdlib>
#include <malloc.h>

#include "Runtime/Logging/LogAssert.h"

IphoneNewLabelAllocator::IphoneNewLabelAllocator(const char* name) : BaseAllocator(name) {}

void* IphoneNewLabelAllocator::SystemAllocate(size_t size, size_t alignment)
{
    if (alignment <= 8)
        return std::malloc(size);
    void* block = nullptr;
    if (posix_memalign(&block, alignment, size) != 0)
        return nullptr;
    return block;
}

void* IphoneNewLabelAllocator::Allocate(size_t size, size_t alignment)
{
    void* block = SystemAllocate(size, alignment);
    if (block == nullptr)
        return nullptr;
    bool entered;
    {
        Mutex::ScopedLock lock(m_Mutex);
        entered = m_PageTable.Insert(block);
    }
    if (!entered)
    {
        std::free(block);
        KORVA_ERROR("%s: could not register a block of %zu bytes in the page table", m_Name, size);
        return nullptr;
    }
    return block;
}

void* IphoneNewLabelAllocator::Reallocate(void* pointer, size_t size, size_t alignment)
{
    if (pointer == nullptr)
        return Allocate(size, alignment);
    if (size != 0 && alignment > 8)
    {
        // The system has no aligned reallocation: move into a new aligned block.
        return MoveToNewBlock(pointer, malloc_usable_size(pointer), size, alignment);
    }

    // Under the lock: once the system frees the old address another thread may get it back.
    // Only the old address is needed afterwards, as the key of its table entry.
    uintptr_t oldAddress = reinterpret_cast<uintptr_t>(pointer);
    Mutex::ScopedLock lock(m_Mutex);
    void* block = std::realloc(pointer, size);
    if (block == nullptr)
    {
        if (size == 0)
            m_PageTable.RemoveAddress(oldAddress); // a zero-size reallocation freed the block
        return nullptr;
    }
    if (reinterpret_cast<uintptr_t>(block) != oldAddress)
    {
        if (!m_PageTable.Insert(block))
            KORVA_FATAL("%s: out of memory while registering a reallocated block of %zu bytes", m_Name, size);
        m_PageTable.RemoveAddress(oldAddress);
    }
    return block;
}

void IphoneNewLabelAllocator::Deallocate(void* pointer)
{
    if (pointer == nullptr)
        return;
    {
        Mutex::ScopedLock lock(m_Mutex);
        m_PageTable.Remove(pointer);
    }
    std::free(pointer);
}

bool IphoneNewLabelAllocator::TryDeallocate(void* pointer)
{
    if (pointer == nullptr)
        return false;
    {
        Mutex::ScopedLock lock(m_Mutex);
        if (!m_PageTable.Remove(pointer))
            return false;
    }
    std::free(pointer);
    return true;
}

bool IphoneNewLabelAllocator::Contains(const void* pointer) const
{
    if (pointer == nullptr)
        return false;
    Mutex::ScopedLock lock(m_Mutex);
    return m_PageTable.Contains(pointer);
}

size_t IphoneNewLabelAllocator::GetPtrSize(const void* pointer) const
{
    return malloc_usable_size(const_cast<void*>(pointer));
}
