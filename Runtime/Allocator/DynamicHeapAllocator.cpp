// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Allocator/DynamicHeapAllocator.h"

#include <ctime>

#include "Runtime/Allocator/AllocationHeader.h"
#include "Runtime/Allocator/LowLevelAllocator.h"
#include "Runtime/Allocator/Tlsf.h"
#include "Runtime/Logging/LogAssert.h"

// Serves requests from TLSF pools taken from the system, and gives those the pools cannot serve a
// system block of their own. Frees and reallocations find a block's home by address, searching the
// pool ranges first; a pool whose last block is freed is returned at once. m_Mutex guards both
// lists and the counters when the allocator is shared. The private helpers that search or change
// the lists take no lock themselves and rely on their caller for it.
static_assert(sizeof(DynamicHeapAllocator::PoolRecord) == 40);
static_assert(sizeof(DynamicHeapAllocator::LargeBlockRecord) == 40);

namespace
{
constexpr int kLargeBlockAttempts = 5;

// Locks only when the allocator is shared between threads.
class OptionalLock
{
public:
    // The choice is kept as a null or set pointer, so the destructor unlocks exactly when the
    // constructor locked.
    OptionalLock(Mutex& mutex, bool enabled) : m_Mutex(enabled ? &mutex : nullptr)
    {
        if (m_Mutex != nullptr)
            m_Mutex->Lock();
    }
    ~OptionalLock()
    {
        if (m_Mutex != nullptr)
            m_Mutex->Unlock();
    }
    OptionalLock(const OptionalLock&) = delete;
    OptionalLock& operator=(const OptionalLock&) = delete;

private:
    Mutex* m_Mutex;
};

void SleepSeconds(double seconds)
{
    timespec duration;
    duration.tv_sec = static_cast<time_t>(seconds);
    duration.tv_nsec = static_cast<long>((seconds - static_cast<double>(duration.tv_sec)) * 1e9);
    // An interrupted nanosleep writes the time left into duration, and the next round sleeps that
    // remainder.
    while (nanosleep(&duration, &duration) != 0)
    {
    }
}

// Rounds a request up to its TLSF class boundary: multiples of the alignment below 64 bytes, then
// 32 classes per power of two. Returns false on overflow.
bool GetClassSize(size_t size, size_t alignment, size_t* outClassSize)
{
    if (size > SIZE_MAX - alignment)
        return false;
    // The mask works only for an alignment that is a power of two. The check above keeps the sum
    // from wrapping.
    size_t classSize = (size + alignment - 1) & ~(alignment - 1);
    if (classSize > 32)
    {
        // The step is 1/32 of the power of two at or below classSize. For 5000 bytes at alignment
        // 16, classSize is 5008, 5008 / 32 is 156, the step is 128 and the result is 5120. Above
        // 32 the quotient is at least 1, which __builtin_clzll needs, being undefined for 0.
        size_t step = size_t(1) << (63 - __builtin_clzll(classSize / 32));
        if (classSize > SIZE_MAX - step)
            return false;
        classSize = (classSize + step - 1) & ~(step - 1);
    }
    *outClassSize = classSize;
    return true;
}
} // namespace

// Takes no memory yet: the first request below a quarter of poolSize creates the first pool.
DynamicHeapAllocator::DynamicHeapAllocator(size_t poolSize, bool threadSafe, const char* name)
    : BaseAllocator(name), m_ThreadSafe(threadSafe), m_PoolSize(poolSize)
{
}

DynamicHeapAllocator::~DynamicHeapAllocator()
{
    PoolRecord* pool = m_Pools;
    while (pool != nullptr)
    {
        PoolRecord* next = pool->next;
        LowLevelAllocator::Free(pool->memory);
        LowLevelAllocator::Free(pool);
        pool = next;
    }
}

void DynamicHeapAllocator::Unlink(PoolRecord* pool)
{
    if (pool->previous != nullptr)
        pool->previous->next = pool->next;
    else
        m_Pools = pool->next;
    if (pool->next != nullptr)
        pool->next->previous = pool->previous;
    // MoveToFront relies on the cleared links: it puts the record at the head without setting
    // previous itself.
    pool->next = nullptr;
    pool->previous = nullptr;
}

void DynamicHeapAllocator::MoveToFront(PoolRecord* pool)
{
    if (m_Pools == pool)
        return;
    Unlink(pool);
    pool->next = m_Pools;
    if (m_Pools != nullptr)
        m_Pools->previous = pool;
    m_Pools = pool;
}

void* DynamicHeapAllocator::AllocateFromPool(PoolRecord* pool, size_t classSize, size_t alignment)
{
    void* pointer = pool->tlsf->Memalign(alignment, classSize);
    if (pointer == nullptr)
        return nullptr;
    ++pool->liveBlocks;
    // Counts the size TLSF reports for the block rather than classSize, since TryDeallocate
    // subtracts the reported size too. The number of allocations is left to Allocate, which counts
    // pool and large blocks in one place.
    m_AllocatedBytes += Tlsf::GetBlockSize(pointer);
    if (m_AllocatedBytes > m_PeakAllocatedBytes)
        m_PeakAllocatedBytes = m_AllocatedBytes;
    return pointer;
}

DynamicHeapAllocator::PoolRecord* DynamicHeapAllocator::CreatePool(size_t size)
{
    // Halve the request after each refusal while it still leaves room for the block.
    size_t request = m_PoolSize;
    void* memory = LowLevelAllocator::Malloc(request);
    // With a pool size of 16 MiB and a request of 1 MiB this tries 16, 8 and 4 MiB, then stops,
    // because 2 MiB is not more than twice the request.
    while (memory == nullptr && request / 2 > 2 * size)
    {
        request /= 2;
        memory = LowLevelAllocator::Malloc(request);
    }
    if (memory == nullptr)
        return nullptr;
    PoolRecord* pool = static_cast<PoolRecord*>(LowLevelAllocator::Malloc(sizeof(PoolRecord)));
    Tlsf* tlsf = pool != nullptr ? Tlsf::Create(memory, request) : nullptr;
    if (tlsf == nullptr)
    {
        LowLevelAllocator::Free(pool);
        LowLevelAllocator::Free(memory);
        return nullptr;
    }
    // Adds what was really obtained, which may be less than m_PoolSize after halving.
    m_ReservedBytes += request;
    pool->tlsf = tlsf;
    pool->memory = memory;
    // The field keeps 32 bits, so m_PoolSize has to stay below 4 GiB for FindPool and the reserved
    // total to cover the whole pool.
    pool->size = static_cast<uint32_t>(request);
    pool->liveBlocks = 0;
    pool->previous = nullptr;
    pool->next = m_Pools;
    if (m_Pools != nullptr)
        m_Pools->previous = pool;
    m_Pools = pool;
    return pool;
}

void* DynamicHeapAllocator::AllocateLargeBlock(size_t size, size_t alignment)
{
    size_t systemSize = size + AllocationHeader::GetSlack(alignment);
    void* systemBlock = nullptr;
    for (int attempt = 1; attempt <= kLargeBlockAttempts; ++attempt)
    {
        systemBlock = LowLevelAllocator::Malloc(systemSize);
        if (systemBlock != nullptr)
            break;
        if (attempt == kLargeBlockAttempts)
        {
            PrintConsole("DynamicHeapAllocator out of memory - Could not get memory for large allocation %llu!\n",
                         static_cast<unsigned long long>(size));
            return nullptr;
        }
        PrintConsole("DynamicHeapAllocator allocation probe %d failed - Could not get memory for large allocation %llu.\n",
                     attempt, static_cast<unsigned long long>(size));
        // The waits are 0.05, 0.10, 0.15 and 0.20 seconds, half a second in all before the fifth
        // and last attempt. In a shared allocator the caller's lock stays held throughout, so
        // other threads wait as well.
        SleepSeconds(attempt * 0.05);
    }
    LargeBlockRecord* record = static_cast<LargeBlockRecord*>(LowLevelAllocator::Malloc(sizeof(LargeBlockRecord)));
    if (record == nullptr)
    {
        LowLevelAllocator::Free(systemBlock);
        return nullptr;
    }
    record->systemBlock = systemBlock;
    record->user = AllocationHeader::Write(systemBlock, size, alignment);
    record->systemSize = systemSize;
    record->size = size;
    record->next = m_LargeBlocks;
    m_LargeBlocks = record;
    // Only the requested size counts as reserved; the slack goes to bookkeeping. TryDeallocate
    // takes the same amounts off again from the record.
    m_ReservedBytes += size;
    m_AllocatedBytes += size;
    m_BookkeepingBytes += systemSize - size;
    if (m_AllocatedBytes > m_PeakAllocatedBytes)
        m_PeakAllocatedBytes = m_AllocatedBytes;
    return record->user;
}

void* DynamicHeapAllocator::Allocate(size_t size, size_t alignment)
{
    size_t classSize;
    if (!GetClassSize(size, alignment, &classSize))
    {
        KORVA_ERROR("Size overflow in allocator.");
        return nullptr;
    }

    OptionalLock lock(m_Mutex, m_ThreadSafe);
    void* pointer = nullptr;
    // The front pool is tried for sizes up to the pool size, the other pools and a new one only
    // below a quarter of it. With 16 MiB pools, a 5 MiB request that the front pool refuses goes
    // straight to a large block, while a 1 MiB request searches on.
    if (size < m_PoolSize && m_Pools != nullptr)
        pointer = AllocateFromPool(m_Pools, classSize, alignment);
    if (pointer == nullptr && size < m_PoolSize / 4)
    {
        // The pool that serves a request moves to the front: it is the likeliest to serve the next.
        for (PoolRecord* pool = m_Pools; pool != nullptr && pointer == nullptr; pool = pool->next)
        {
            pointer = AllocateFromPool(pool, classSize, alignment);
            // The move changes pool->next, but the loop ends on the set pointer before another
            // pool is tried.
            if (pointer != nullptr)
                MoveToFront(pool);
        }
        if (pointer == nullptr)
        {
            PoolRecord* pool = CreatePool(size);
            if (pool != nullptr)
                pointer = AllocateFromPool(pool, classSize, alignment);
        }
    }
    // Small requests arrive here too when no pool could be created. The large block gets the plain
    // size, not classSize.
    if (pointer == nullptr)
        pointer = AllocateLargeBlock(size, alignment);
    if (pointer != nullptr)
        ++m_NumberOfAllocations;
    return pointer;
}

DynamicHeapAllocator::PoolRecord* DynamicHeapAllocator::FindPool(const void* pointer) const
{
    const uint8_t* address = static_cast<const uint8_t*>(pointer);
    for (PoolRecord* pool = m_Pools; pool != nullptr; pool = pool->next)
    {
        const uint8_t* begin = static_cast<const uint8_t*>(pool->memory);
        // Compares addresses without reading through the pointer, so foreign pointers may be asked
        // about. An address anywhere inside a pool matches, not just the start of a block.
        if (address >= begin && address < begin + pool->size)
            return pool;
    }
    return nullptr;
}

DynamicHeapAllocator::LargeBlockRecord* DynamicHeapAllocator::FindLargeBlock(const void* pointer) const
{
    for (LargeBlockRecord* record = m_LargeBlocks; record != nullptr; record = record->next)
    {
        // Unlike FindPool, this matches only the exact pointer that was handed out.
        if (record->user == pointer)
            return record;
    }
    return nullptr;
}

bool DynamicHeapAllocator::TryDeallocate(void* pointer)
{
    // Null needs no work and is answered as freed, before the lock is taken.
    if (pointer == nullptr)
        return true;
    OptionalLock lock(m_Mutex, m_ThreadSafe);
    if (PoolRecord* pool = FindPool(pointer))
    {
        // The size has to be read while the block is still allocated, so before Free.
        m_AllocatedBytes -= Tlsf::GetBlockSize(pointer);
        --m_NumberOfAllocations;
        pool->tlsf->Free(pointer);
        // When the only pool empties this way, the next small request has to create one again.
        if (--pool->liveBlocks == 0)
        {
            // An empty pool goes back to the system at once.
            Unlink(pool);
            m_ReservedBytes -= pool->size;
            LowLevelAllocator::Free(pool->memory);
            LowLevelAllocator::Free(pool);
        }
        return true;
    }

    // The list is singly linked, so the walk carries the record before the current one for the
    // unlinking.
    LargeBlockRecord* previous = nullptr;
    for (LargeBlockRecord* record = m_LargeBlocks; record != nullptr; previous = record, record = record->next)
    {
        if (record->user != pointer)
            continue;
        m_AllocatedBytes -= record->size;
        m_BookkeepingBytes -= record->systemSize - record->size;
        m_ReservedBytes -= record->size;
        --m_NumberOfAllocations;
        if (previous != nullptr)
            previous->next = record->next;
        else
            m_LargeBlocks = record->next;
        LowLevelAllocator::Free(record->systemBlock);
        LowLevelAllocator::Free(record);
        return true;
    }
    return false;
}

void DynamicHeapAllocator::Deallocate(void* pointer)
{
    // The answer is dropped, so a pointer this allocator does not own is passed over without a
    // report.
    TryDeallocate(pointer);
}

void* DynamicHeapAllocator::Reallocate(void* pointer, size_t size, size_t alignment)
{
    if (pointer == nullptr)
        return Allocate(size, alignment);
    // A size of 0 frees the block, and the null returned here does not mean failure.
    if (size == 0)
    {
        Deallocate(pointer);
        return nullptr;
    }

    size_t oldSize;
    {
        OptionalLock lock(m_Mutex, m_ThreadSafe);
        if (PoolRecord* pool = FindPool(pointer))
        {
            // Read before the resize changes it. If the block cannot be resized in place, this is
            // also the old size that bounds the copy.
            size_t oldBlockSize = Tlsf::GetBlockSize(pointer);
            // Rounds to the alignment only, not to a class. If the sum wraps, the result is
            // smaller than size and the check below refuses it; the move then fails in Allocate,
            // which reports the overflow.
            size_t classSize = (size + alignment - 1) & ~(alignment - 1);
            if (classSize >= size && pool->tlsf->ResizeInPlace(pointer, classSize))
            {
                m_AllocatedBytes = m_AllocatedBytes - oldBlockSize + Tlsf::GetBlockSize(pointer);
                if (m_AllocatedBytes > m_PeakAllocatedBytes)
                    m_PeakAllocatedBytes = m_AllocatedBytes;
                return pointer;
            }
            oldSize = oldBlockSize;
        }
        else
        {
            // A pointer outside the pools is taken for a large block without a search, and its
            // header is read. The pointer must therefore come from this allocator.
            oldSize = AllocationHeader::GetSize(pointer);
        }
    }

    // Runs after the lock is released, because Allocate and Deallocate each take it themselves.
    // Large blocks end up here even when they shrink.
    return MoveToNewBlock(pointer, oldSize, size, alignment);
}

bool DynamicHeapAllocator::Contains(const void* pointer) const
{
    // Always locked: the pool list may change under a reader on another thread.
    Mutex::ScopedLock lock(m_Mutex);
    return FindPool(pointer) != nullptr || FindLargeBlock(pointer) != nullptr;
}

size_t DynamicHeapAllocator::GetPtrSize(const void* pointer) const
{
    Mutex::ScopedLock lock(m_Mutex);
    if (FindPool(pointer) != nullptr)
        return Tlsf::GetBlockSize(pointer);
    // As in Reallocate, whatever lies outside the pools is read as a large block, so ask Contains
    // first about an unknown pointer.
    return AllocationHeader::GetSize(pointer);
}

bool DynamicHeapAllocator::CheckIntegrity()
{
    OptionalLock lock(m_Mutex, m_ThreadSafe);
    for (PoolRecord* pool = m_Pools; pool != nullptr; pool = pool->next)
    {
        [[maybe_unused]] int errors = pool->tlsf->Check();
        // Inconsistencies are reported through the assertion, not through the return value. The
        // attribute on errors covers builds in which the assertion does not use it.
        KORVA_ASSERT(errors == 0, "%s: %d inconsistencies in a TLSF pool", m_Name, errors);
        pool->tlsf->WalkPool(nullptr, nullptr);
    }
    return true;
}

int DynamicHeapAllocator::GetPoolCount() const
{
    // Locks whatever m_ThreadSafe says, as Contains does. The list keeps no length, so the count
    // costs a full walk.
    Mutex::ScopedLock lock(m_Mutex);
    int count = 0;
    for (PoolRecord* pool = m_Pools; pool != nullptr; pool = pool->next)
        ++count;
    return count;
}

int DynamicHeapAllocator::GetLargeBlockCount() const
{
    Mutex::ScopedLock lock(m_Mutex);
    int count = 0;
    // The count includes small blocks that fell back to the system when no pool could be had.
    for (LargeBlockRecord* record = m_LargeBlocks; record != nullptr; record = record->next)
        ++count;
    return count;
}
