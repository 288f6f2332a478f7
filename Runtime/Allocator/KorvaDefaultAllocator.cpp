// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Allocator/KorvaDefaultAllocator.h"

#include <cstring>

#include "Runtime/Allocator/AllocationHeader.h"
#include "Runtime/Allocator/LowLevelAllocator.h"
#include "Runtime/Logging/LogAssert.h"

KorvaDefaultAllocator::KorvaDefaultAllocator(const char* name) : BaseAllocator(name) {}

void* KorvaDefaultAllocator::Allocate(size_t size, size_t alignment)
{
    void* systemBlock = LowLevelAllocator::Malloc(size + AllocationHeader::GetSlack(alignment));
    if (systemBlock == nullptr)
        return nullptr;
    void* user = AllocationHeader::Write(systemBlock, size, alignment);

    bool entered;
    {
        Mutex::ScopedLock lock(m_Mutex);
        size_t tableBytes = m_PageTable.GetBookkeepingBytes();
        entered = m_PageTable.Insert(user);
        if (entered)
        {
            AddAllocation(size, size + kBlockOverhead, kBlockOverhead);
            m_BookkeepingBytes += m_PageTable.GetBookkeepingBytes() - tableBytes;
        }
    }
    if (!entered)
    {
        // A block the page table does not know could never be freed through this allocator.
        LowLevelAllocator::Free(systemBlock);
        KORVA_ERROR("%s: could not register a block of %zu bytes in the page table", m_Name, size);
        return nullptr;
    }
    return user;
}

void KorvaDefaultAllocator::Deallocate(void* pointer)
{
    if (pointer == nullptr)
        return;
    size_t size = AllocationHeader::GetSize(pointer);
    {
        Mutex::ScopedLock lock(m_Mutex);
        size_t tableBytes = m_PageTable.GetBookkeepingBytes();
        m_PageTable.Remove(pointer);
        RemoveAllocation(size, size + kBlockOverhead, kBlockOverhead);
        m_BookkeepingBytes -= tableBytes - m_PageTable.GetBookkeepingBytes();
    }
    LowLevelAllocator::Free(AllocationHeader::GetSystemBlock(pointer));
}

bool KorvaDefaultAllocator::TryDeallocate(void* pointer)
{
    if (pointer == nullptr)
        return false;
    {
        Mutex::ScopedLock lock(m_Mutex);
        size_t tableBytes = m_PageTable.GetBookkeepingBytes();
        if (!m_PageTable.Remove(pointer))
            return false;
        // Entered, so the header in front of it is ours to read.
        size_t size = AllocationHeader::GetSize(pointer);
        RemoveAllocation(size, size + kBlockOverhead, kBlockOverhead);
        m_BookkeepingBytes -= tableBytes - m_PageTable.GetBookkeepingBytes();
    }
    LowLevelAllocator::Free(AllocationHeader::GetSystemBlock(pointer));
    return true;
}

void* KorvaDefaultAllocator::ReallocateByCopy(void* pointer, size_t size, size_t alignment)
{
    return MoveToNewBlock(pointer, AllocationHeader::GetSize(pointer), size, alignment);
}

void* KorvaDefaultAllocator::Reallocate(void* pointer, size_t size, size_t alignment)
{
    if (pointer == nullptr)
        return Allocate(size, alignment);

    size_t oldSize = AllocationHeader::GetSize(pointer);
    size_t oldGap = AllocationHeader::GetGapOf(pointer);
    // The system keeps the data at the old gap; when a smaller alignment leaves no room for it
    // there, move the block by copying instead.
    if (oldGap >= alignment)
        return ReallocateByCopy(pointer, size, alignment);

    void* oldSystemBlock = static_cast<uint8_t*>(pointer) - AllocationHeader::kHeaderSize - oldGap;
    // The system call runs under the lock: once it frees the old address another thread may get it
    // back and register it, so the table must follow the move before anyone else can look.
    Mutex::ScopedLock lock(m_Mutex);
    void* systemBlock = LowLevelAllocator::Realloc(oldSystemBlock, size + AllocationHeader::GetSlack(alignment));
    if (systemBlock == nullptr)
        return nullptr; // the old block stays valid, counted and registered

    size_t newGap = AllocationHeader::GetGap(systemBlock, alignment);
    if (newGap != oldGap)
    {
        uint8_t* data = static_cast<uint8_t*>(systemBlock) + oldGap + AllocationHeader::kHeaderSize;
        uint8_t* target = static_cast<uint8_t*>(systemBlock) + newGap + AllocationHeader::kHeaderSize;
        std::memmove(target, data, oldSize < size ? oldSize : size);
    }
    void* user = AllocationHeader::Write(systemBlock, size, alignment);

    size_t tableBytes = m_PageTable.GetBookkeepingBytes();
    if (user != pointer)
    {
        // The caller's old pointer is gone; a block nobody could free must not be handed out, and
        // without memory for bookkeeping the process cannot go on safely.
        if (!m_PageTable.Insert(user))
            KORVA_FATAL("%s: out of memory while registering a reallocated block of %zu bytes", m_Name, size);
        m_PageTable.Remove(pointer);
    }
    m_AllocatedBytes = m_AllocatedBytes - oldSize + size;
    m_ReservedBytes = m_ReservedBytes - oldSize + size;
    if (m_AllocatedBytes > m_PeakAllocatedBytes)
        m_PeakAllocatedBytes = m_AllocatedBytes;
    m_BookkeepingBytes = m_BookkeepingBytes - tableBytes + m_PageTable.GetBookkeepingBytes();
    return user;
}

bool KorvaDefaultAllocator::Contains(const void* pointer) const
{
    Mutex::ScopedLock lock(m_Mutex);
    return m_PageTable.Contains(pointer);
}

size_t KorvaDefaultAllocator::GetPtrSize(const void* pointer) const
{
    return AllocationHeader::GetSize(pointer);
}
