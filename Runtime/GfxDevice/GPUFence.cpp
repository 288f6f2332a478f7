// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/GfxDevice/GPUFence.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Threads/AtomicStack.h"

namespace
{
// Recycles fence records through atomic stacks, with reference counts deciding when a record may
// be reused. Acquire pushes a record on the current pending stack; ProcessCompleted pops that
// stack on the device's thread, drops the pool's reference to passed fences and moves the rest to
// the other pending stack. The last reference sends a record back to the free stack, by way of the
// retired stack when it is dropped through ReleaseAwayFromDevice with a device handle still set.
// The free functions at the end pick the route by calling thread.
GPUFence* FromNode(AtomicNode* node)
{
    // The node is the record's first member.
    return reinterpret_cast<GPUFence*>(node);
}

std::atomic<GPUFencePool*> s_Pool{nullptr};
} // namespace

GPUFencePool::GPUFencePool()
    : m_FreeRecords(CreateAtomicStack()), m_PendingA(CreateAtomicStack()), m_PendingB(CreateAtomicStack()),
      m_Retired(CreateAtomicStack()), m_Current(m_PendingA)
{
    for (int i = 0; i < kInitialRecords; ++i)
        m_FreeRecords->Push(&NewRecord()->node);
}

GPUFencePool::~GPUFencePool()
{
    // The stacks go first because their nodes are embedded in the records. m_AllRecords holds each
    // record from its creation on, so pending and still referenced ones are deleted here too.
    DestroyAtomicStack(m_FreeRecords);
    DestroyAtomicStack(m_PendingA);
    DestroyAtomicStack(m_PendingB);
    DestroyAtomicStack(m_Retired);
    for (GPUFence* record : m_AllRecords)
        delete record;
}

GPUFence* GPUFencePool::NewRecord()
{
    GPUFence* record = new GPUFence();
    record->node.m_Next = nullptr;
    record->deviceFence = 0;
    record->refCount.store(0, std::memory_order_relaxed);
    record->generation.store(1, std::memory_order_relaxed);
    {
        std::lock_guard<std::mutex> lock(m_AllRecordsMutex);
        m_AllRecords.push_back(record);
    }
    m_AllocatedRecords.fetch_add(1, std::memory_order_relaxed);
    return record;
}

GPUFence* GPUFencePool::Acquire()
{
    AtomicNode* node = m_FreeRecords->Pop();
    GPUFence* fence = node != nullptr ? FromNode(node) : NewRecord();
    fence->refCount.fetch_add(1, std::memory_order_relaxed); // the pool's reference
    // The push may land on a stack that ProcessCompleted has just swapped out. That stack becomes
    // current again at the next swap, so such a fence is checked later, not lost.
    m_Current.load(std::memory_order_acquire)->Push(&fence->node);
    return fence;
}

void GPUFencePool::Release(GPUFence* fence, GfxDevice& device)
{
    if (fence->refCount.fetch_sub(1, std::memory_order_release) != 1)
        return;
    // Pairs with the release decrements, so what other holders wrote to the record is visible
    // before the last one reads deviceFence and recycles it.
    std::atomic_thread_fence(std::memory_order_acquire);
    if (fence->deviceFence != 0)
        device.ReleaseGPUFenceHandle(fence->deviceFence);
    fence->deviceFence = 0;
    m_FreeRecords->Push(&fence->node);
}

void GPUFencePool::ReleaseAwayFromDevice(GPUFence* fence)
{
    if (fence->refCount.fetch_sub(1, std::memory_order_release) != 1)
        return;
    std::atomic_thread_fence(std::memory_order_acquire);
    // Unreferenced, the record sits in no stack; only the device's own thread may release its handle.
    (fence->deviceFence != 0 ? m_Retired : m_FreeRecords)->Push(&fence->node);
}

void GPUFencePool::ProcessCompleted(GfxDevice& device)
{
    while (AtomicNode* node = m_Retired->Pop())
    {
        GPUFence* fence = FromNode(node);
        device.ReleaseGPUFenceHandle(fence->deviceFence);
        fence->deviceFence = 0;
        m_FreeRecords->Push(node);
    }
    AtomicStack* current = m_Current.load(std::memory_order_acquire);
    // Unpassed fences go to the other stack: pushed back onto the one being popped, they would
    // come up again and the loop would not end.
    AtomicStack* other = current == m_PendingA ? m_PendingB : m_PendingA;
    while (AtomicNode* node = current->Pop())
    {
        GPUFence* fence = FromNode(node);
        if (device.HasGPUFencePassed(fence->deviceFence))
        {
            // Advanced while the pool's reference still holds the record; after Release it may
            // already be in the free stack and handed out again.
            fence->generation.fetch_add(1, std::memory_order_acq_rel);
            Release(fence, device);
        }
        else
            other->Push(node);
    }
    m_Current.store(other, std::memory_order_release);
}

void CreateGPUFencePool()
{
    if (s_Pool.load(std::memory_order_acquire) == nullptr)
        s_Pool.store(new GPUFencePool(), std::memory_order_release);
}

void DestroyGPUFencePool()
{
    // The pointer is emptied before the delete starts, so GetGPUFencePool returns null while the
    // pool is being torn down.
    delete s_Pool.exchange(nullptr, std::memory_order_acq_rel);
}

GPUFencePool* GetGPUFencePool()
{
    return s_Pool.load(std::memory_order_acquire);
}

GPUFence* AcquireGPUFence()
{
    GPUFencePool* pool = GetGPUFencePool();
    return pool != nullptr ? pool->Acquire() : nullptr;
}

void ReleaseGPUFence(GPUFence* fence)
{
    GPUFencePool* pool = GetGPUFencePool();
    if (pool == nullptr || fence == nullptr || !IsGfxDevice())
        return;
    if (IsRealGfxDeviceThread())
        pool->Release(fence, GetRealGfxDevice());
    else
        pool->ReleaseAwayFromDevice(fence);
}

void ProcessCompletedGPUFences()
{
    GPUFencePool* pool = GetGPUFencePool();
    if (pool == nullptr || !IsGfxDevice())
        return;
    // Only the thread that owns the real device may ask it about its fences; elsewhere (the main thread in front
    // of the render worker) the process-wide device hands the processing to that thread.
    if (IsRealGfxDeviceThread())
        pool->ProcessCompleted(GetRealGfxDevice());
    else
        GetGfxDevice().FinishFrameFillJobsAndFences();
}
