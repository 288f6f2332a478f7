// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The fallback and start-up allocator: TLSF pools taken from the system heap, and single system
// blocks ("large blocks") for requests a pool cannot serve.
#pragma once

#include <cstdint>

#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Threads/Mutex.h"

class Tlsf;

class DynamicHeapAllocator : public BaseAllocator
{
public:
    DynamicHeapAllocator(size_t poolSize, bool threadSafe, const char* name);
    /// Frees every pool; large blocks are not visited.
    ~DynamicHeapAllocator() override;

    /// Null when neither a pool nor the system can serve the request; any thread.
    void* Allocate(size_t size, size_t alignment) override;
    void* Reallocate(void* pointer, size_t size, size_t alignment) override;
    void Deallocate(void* pointer) override;
    bool TryDeallocate(void* pointer) override;
    bool Contains(const void* pointer) const override;
    size_t GetPtrSize(const void* pointer) const override;
    /// Checks every pool's free lists and prints a walk of its blocks; answers true.
    bool CheckIntegrity() override;

    int GetPoolCount() const;
    int GetLargeBlockCount() const;

    struct PoolRecord
    {
        PoolRecord* next;
        PoolRecord* previous;
        Tlsf* tlsf;
        void* memory;
        uint32_t size;
        int liveBlocks;
    };
    struct LargeBlockRecord
    {
        LargeBlockRecord* next;
        void* systemBlock;
        void* user;
        size_t systemSize;
        size_t size;
    };

private:
    void* AllocateFromPool(PoolRecord* pool, size_t classSize, size_t alignment);
    PoolRecord* CreatePool(size_t size);
    void* AllocateLargeBlock(size_t size, size_t alignment);
    PoolRecord* FindPool(const void* pointer) const;
    LargeBlockRecord* FindLargeBlock(const void* pointer) const;
    void MoveToFront(PoolRecord* pool);
    void Unlink(PoolRecord* pool);

    PoolRecord* m_Pools = nullptr;
    LargeBlockRecord* m_LargeBlocks = nullptr;
    mutable Mutex m_Mutex;
    bool m_ThreadSafe;
    size_t m_PoolSize;
};
