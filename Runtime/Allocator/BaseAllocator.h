// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The interface every allocator answers, with the statistics the out-of-memory overview prints.
#pragma once

#include <cstddef>

class BaseAllocator
{
public:
    /// `name` must outlive the allocator (a string literal).
    explicit BaseAllocator(const char* name);
    virtual ~BaseAllocator() = default;
    BaseAllocator(const BaseAllocator&) = delete;
    BaseAllocator& operator=(const BaseAllocator&) = delete;

    /// Returns null when the memory cannot be had; never reports.
    virtual void* Allocate(size_t size, size_t alignment) = 0;
    /// Returns null on failure, the old block then stays valid.
    virtual void* Reallocate(void* pointer, size_t size, size_t alignment) = 0;
    virtual void Deallocate(void* pointer) = 0;
    /// Frees the block when this allocator owns it; answers whether it did.
    virtual bool TryDeallocate(void* pointer);
    /// Ownership test that never reads memory the allocator did not hand out.
    virtual bool Contains(const void* pointer) const = 0;
    /// Usable size of a block this allocator owns.
    virtual size_t GetPtrSize(const void* pointer) const = 0;
    virtual bool IsActive() const { return true; }
    virtual bool CheckIntegrity() { return true; }

    virtual size_t GetAllocatedMemorySize() const { return m_AllocatedBytes; }
    virtual size_t GetReservedMemorySize() const { return m_ReservedBytes; }
    virtual size_t GetPeakAllocatedMemorySize() const { return m_PeakAllocatedBytes; }
    virtual size_t GetBookkeepingMemorySize() const { return m_BookkeepingBytes; }
    virtual int GetNumberOfAllocations() const { return m_NumberOfAllocations; }

    /// Hands `allocator` to the calling thread (only the per-thread temporary allocator uses it).
    virtual void ThreadInitialize(BaseAllocator* allocator);
    virtual void ThreadCleanup() {}
    virtual void FrameMaintenance(bool cleanup);

    const char* GetName() const { return m_Name; }
    int GetIdentifier() const { return m_Identifier; }

protected:
    /// Reallocation by moving: a new block from this allocator receives min(oldSize, size) bytes, then the old
    /// block is freed. Null, with the old block kept, when no new block can be had.
    void* MoveToNewBlock(void* pointer, size_t oldSize, size_t size, size_t alignment);

    // Callers hold the allocator's lock, if it has one.
    void AddAllocation(size_t allocated, size_t reserved, size_t bookkeeping);
    void RemoveAllocation(size_t allocated, size_t reserved, size_t bookkeeping);

    const char* m_Name;
    int m_Identifier;
    int m_NumberOfAllocations = 0;
    size_t m_AllocatedBytes = 0;
    size_t m_ReservedBytes = 0;
    size_t m_PeakAllocatedBytes = 0;
    size_t m_BookkeepingBytes = 0;
};
