// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Allocator/DebugAllocator.h"

#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

#include "Runtime/Logging/LogAssert.h"

// Gives each block a mapping of its own, laid out as unused space, 32-byte header, user block and
// guard page. Placement moves upwards from an address probed in the constructor, and m_NextAddress
// is only ever advanced, so hints move past ranges that were freed. The header holds what
// Deallocate needs to unmap the whole mapping, while the page table, under m_Mutex, tells Contains
// which pointers have a header that may be read.
static_assert(sizeof(DebugAllocator::Header) == 32);

namespace
{
// The attempts shift the length by 0 to 32 bits: a mapping of 8 KiB advances the hint by 8 KiB,
// then 16 KiB, then 32 KiB.
constexpr int kPlacementAttempts = 33;

const DebugAllocator::Header* DebugHeaderOf(const void* pointer)
{
    return reinterpret_cast<const DebugAllocator::Header*>(static_cast<const uint8_t*>(pointer) - sizeof(DebugAllocator::Header));
}
} // namespace

DebugAllocator::DebugAllocator(const char* name) : BaseAllocator(name)
{
    m_PageSize = static_cast<size_t>(getpagesize());
    m_Granularity = m_PageSize;
    // Learn where the system puts mappings; blocks are placed upwards from there.
    void* probe = mmap(nullptr, m_PageSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    // If the probe fails, m_NextAddress stays 0 and the first hint is null, which leaves the
    // placement to the system.
    if (probe != MAP_FAILED)
    {
        m_NextAddress.store(reinterpret_cast<uintptr_t>(probe) + m_PageSize, std::memory_order_relaxed);
        munmap(probe, m_PageSize);
    }
}

void* DebugAllocator::Allocate(size_t size, size_t alignment)
{
    // Room for the block, its alignment, the header before it, and the guard page after it.
    size_t length = (size + alignment + 2 * m_PageSize + sizeof(Header) - 1) & ~(m_PageSize - 1);
    // One of the two added pages is the guard, the other pays for rounding. With 4096-byte pages,
    // 100 bytes at alignment 16 sum to 8339 and are cut to 8192: one page for header and block,
    // one for the guard.
    uint8_t* mapping = nullptr;
    for (int attempt = 0; attempt < kPlacementAttempts && mapping == nullptr; ++attempt)
    {
        // Each further attempt skips more address space, past whatever occupies the hint.
        size_t advance = length << attempt;
        // The old value is returned, so threads allocating at once get separate ranges without
        // m_Mutex.
        uintptr_t hint = m_NextAddress.fetch_add(advance, std::memory_order_relaxed);
        void* placed = mmap(reinterpret_cast<void*>(hint), length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (placed == MAP_FAILED)
            continue;
        // Without MAP_FIXED the address is only a hint. A mapping placed more than m_Granularity
        // below it may reuse a freed range, so it is given back and the next attempt asks further
        // up.
        if (reinterpret_cast<uintptr_t>(placed) + m_Granularity < hint)
        {
            munmap(placed, length);
            continue;
        }
        mapping = static_cast<uint8_t*>(placed);
    }
    if (mapping == nullptr)
        return nullptr;

    // The start of the block is rounded down from the guard: 20 bytes at alignment 16 start 32
    // bytes below it, which leaves 12 bytes between the block's end and the guard.
    uint8_t* guard = mapping + length - m_PageSize;
    if (m_ProtectionMode == kProtectionNoAccess)
    {
        mprotect(guard, m_PageSize, PROT_NONE);
        madvise(guard, m_PageSize, MADV_DONTNEED);
    }
    else if (m_ProtectionMode == kProtectionReadOnly)
    {
        mprotect(guard, m_PageSize, PROT_READ);
    }

    // The block ends against the guard page.
    uintptr_t user = (reinterpret_cast<uintptr_t>(guard) - size) & ~static_cast<uintptr_t>(alignment - 1);
    Header header;
    header.size = size;
    header.offsetFromMapping = user - reinterpret_cast<uintptr_t>(mapping);
    // Deallocate gets the mapping length back as size + slack.
    header.slack = length - size;
    header.magic = kMagic;
    header.reserved = 0;
    std::memcpy(reinterpret_cast<void*>(user - sizeof(Header)), &header, sizeof(header));

    bool entered;
    {
        Mutex::ScopedLock lock(m_Mutex);
        entered = m_PageTable.Insert(reinterpret_cast<void*>(user));
        if (entered)
            AddAllocation(size, length, length - size);
    }
    if (!entered)
    {
        // Nothing has been counted yet, so the mapping is all there is to undo.
        munmap(mapping, length);
        KORVA_ERROR("%s: could not register a block of %zu bytes in the page table", m_Name, size);
        return nullptr;
    }
    return reinterpret_cast<void*>(user);
}

void* DebugAllocator::Reallocate(void* pointer, size_t size, size_t alignment)
{
    // Moves the block even when it shrinks, so the old address is unmapped after each successful
    // call.
    void* block = Allocate(size, alignment);
    if (block == nullptr)
        return nullptr;
    if (pointer != nullptr)
    {
        size_t oldSize = DebugHeaderOf(pointer)->size;
        std::memcpy(block, pointer, oldSize < size ? oldSize : size);
        Deallocate(pointer);
    }
    return block;
}

void DebugAllocator::Deallocate(void* pointer)
{
    if (pointer == nullptr)
        return;
    const Header* header = DebugHeaderOf(pointer);
    size_t size = header->size;
    size_t length = size + header->slack;
    uint8_t* mapping = static_cast<uint8_t*>(pointer) - header->offsetFromMapping;
    {
        Mutex::ScopedLock lock(m_Mutex);
        // The entry goes before the mapping does; otherwise Contains could find the pointer and
        // read a header that is no longer mapped.
        m_PageTable.Remove(pointer);
        RemoveAllocation(size, length, length - size);
    }
    munmap(mapping, length);
}

bool DebugAllocator::Contains(const void* pointer) const
{
    if (pointer == nullptr)
        return false;
    {
        // Only blocks of this allocator are read: a foreign pointer may have nothing before it.
        Mutex::ScopedLock lock(m_Mutex);
        if (!m_PageTable.Contains(pointer))
            return false;
    }
    return DebugHeaderOf(pointer)->magic == kMagic;
}

size_t DebugAllocator::GetPtrSize(const void* pointer) const
{
    return DebugHeaderOf(pointer)->size;
}
