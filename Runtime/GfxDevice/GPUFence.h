// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Pooled, reference-counted GPU fence records. The pool holds one reference to every fence it hands out until
// the device reports the fence passed; a record's generation tells holders that their fence has passed.
// Acquire may run on the main thread while the render thread processes fences: all stacks are lock-free.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "Runtime/Threads/AtomicNode.h"

class AtomicStack;
class GfxDevice;

struct GPUFence
{
    AtomicNode node; // link while the record sits in a stack
    uint64_t deviceFence;
    std::atomic<int32_t> refCount;
    std::atomic<uint32_t> generation; // 1 for a new record, +1 each time the pool sees it passed
};

class GPUFencePool
{
public:
    static constexpr int kInitialRecords = 32;

    GPUFencePool();
    ~GPUFencePool();
    GPUFencePool(const GPUFencePool&) = delete;
    GPUFencePool& operator=(const GPUFencePool&) = delete;

    /// A record from the free stack or a new one, with the pool's reference, pushed as pending. Any thread.
    GPUFence* Acquire();
    /// Drops one reference; at zero the device releases the handle and the record returns to the free stack.
    /// The device's thread.
    void Release(GPUFence* fence, GfxDevice& device);
    /// Drops one reference away from the device's thread; at zero a record with a handle waits for the next
    /// ProcessCompleted to release it there. Any thread.
    void ReleaseAwayFromDevice(GPUFence* fence);
    /// Once per frame, on the device's thread: the handles of records released elsewhere are released; fences the
    /// device reports passed advance their generation and lose the pool's reference; the others stay pending.
    void ProcessCompleted(GfxDevice& device);
    int GetAllocatedRecordCount() const { return m_AllocatedRecords.load(std::memory_order_relaxed); }

private:
    GPUFence* NewRecord();

    AtomicStack* m_FreeRecords;
    AtomicStack* m_PendingA;
    AtomicStack* m_PendingB;
    AtomicStack* m_Retired; // unreferenced records whose handle the device has yet to release
    std::atomic<AtomicStack*> m_Current;
    std::atomic<int> m_AllocatedRecords{0};
    std::mutex m_AllRecordsMutex; // taken only when a record is allocated
    std::vector<GPUFence*> m_AllRecords;
};

/// The device's pool; none until created. Made when the capabilities report GPU fences.
void CreateGPUFencePool();
void DestroyGPUFencePool();
GPUFencePool* GetGPUFencePool();
/// The pool's fence operations on the process-wide real device; nothing without a pool. Processing runs on the
/// real device's thread: called elsewhere, it is queued for that thread.
GPUFence* AcquireGPUFence();
void ReleaseGPUFence(GPUFence* fence);
void ProcessCompletedGPUFences();
