// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Allocator/BaseAllocator.h"

#include <atomic>
#include <cstring>

namespace
{
// Identifiers count from 1 in creation order, across every allocator of the process.
std::atomic<int> s_NextAllocatorIdentifier{1};
} // namespace

// Gives each allocator its identifier and supplies default hooks and shared counters for derived
// classes. A block must leave through RemoveAllocation with the same three sizes it entered with
// through AddAllocation, or the totals drift.
BaseAllocator::BaseAllocator(const char* name)
    : m_Name(name), m_Identifier(s_NextAllocatorIdentifier.fetch_add(1, std::memory_order_relaxed))
{
}

bool BaseAllocator::TryDeallocate(void* pointer)
{
    // No lock spans the two calls, so nobody else may free the block in between.
    if (!Contains(pointer))
        return false;
    Deallocate(pointer);
    return true;
}

void BaseAllocator::ThreadInitialize(BaseAllocator*) {}

void BaseAllocator::FrameMaintenance(bool) {}

void BaseAllocator::AddAllocation(size_t allocated, size_t reserved, size_t bookkeeping)
{
    m_AllocatedBytes += allocated;
    m_ReservedBytes += reserved;
    m_BookkeepingBytes += bookkeeping;
    ++m_NumberOfAllocations;
    // The peak only rises; RemoveAllocation leaves it alone.
    if (m_AllocatedBytes > m_PeakAllocatedBytes)
        m_PeakAllocatedBytes = m_AllocatedBytes;
}

void BaseAllocator::RemoveAllocation(size_t allocated, size_t reserved, size_t bookkeeping)
{
    m_AllocatedBytes -= allocated;
    m_ReservedBytes -= reserved;
    m_BookkeepingBytes -= bookkeeping;
    --m_NumberOfAllocations;
}

void* BaseAllocator::MoveToNewBlock(void* pointer, size_t oldSize, size_t size, size_t alignment)
{
    // The new block comes first, so a failure leaves the old one untouched. The copy needs a
    // non-null pointer.
    void* block = Allocate(size, alignment);
    if (block == nullptr)
        return nullptr;
    std::memcpy(block, pointer, oldSize < size ? oldSize : size);
    Deallocate(pointer);
    return block;
}
