// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Platform/iOS/Video/VideoReadBufferPool.h"

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "Platform/iOS/Media/MediaQueue.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Threads/ReadWriteSpinLock.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"

namespace
{
// Keeps returned read buffers for reuse, in one locked deque per size class. Releasing pushes at
// the back and acquiring pops from the back, while the trim tick frees from the front, so idle
// buffers drift towards being freed. s_PooledCount totals all classes and decides whether the trim
// timer exists. Class locks are released before s_TimerLock is taken, so the two kinds of lock
// never nest.
struct PooledBuffer
{
    void* buffer;
    // Trim ticks survived since the buffer was returned; a release starts it at 0 again.
    uint32_t age;
};

struct BufferClass
{
    ReadWriteSpinLock lock;           // exclusive use only
    std::deque<PooledBuffer> entries; // front: the oldest
};

struct ReadBufferPool
{
    BufferClass classes[kVideoReadBufferClassCount];
};

// Stored with release order and loaded with acquire order, so a thread that sees the pointer also
// sees the constructed pool.
std::atomic<ReadBufferPool*> s_Pool{nullptr};
std::atomic<uint32_t> s_PooledCount{0};
std::mutex s_TimerLock; // serialises starting and stopping the timer
std::unique_ptr<media::MediaTimer> s_TrimTimer;

ReadBufferPool& GetPool()
{
    ReadBufferPool* pool = s_Pool.load(std::memory_order_acquire);
    if (pool != nullptr)
        return *pool;
    // Made at runtime initialisation; this covers use before it (tests, tools).
    static std::mutex s_CreateLock;
    std::lock_guard<std::mutex> lock(s_CreateLock);
    // Looked up again under the lock, as another thread may have made the pool since the first
    // load.
    pool = s_Pool.load(std::memory_order_acquire);
    if (pool == nullptr)
    {
        pool = new ReadBufferPool();
        s_Pool.store(pool, std::memory_order_release);
    }
    return *pool;
}

uint64_t ClassBytes(int sizeClass)
{
    return uint64_t{1} << (kVideoReadBufferSmallestShift + sizeClass);
}

void FreeBuffer(void* buffer)
{
    KORVA_FREE(kMemVideo, buffer);
}

void CreatePool(void*)
{
    GetPool();
}

void DestroyPool(void*)
{
    // The pool holds raw pointers, so its buffers have to be freed before it is deleted.
    ClearReadBufferPool();
    delete s_Pool.exchange(nullptr);
}

RuntimeInitCleanupRegistration s_PoolRegistration(CreatePool, DestroyPool);
} // namespace

int GetReadBufferSizeClass(uint64_t size)
{
    int log2Ceil = 0;
    // Finds the smallest power of two that holds the size: 200000 is above 2^17 and below 2^18, so
    // the result is 18 and the class is 1. Sizes 0 and 1 give 0 and end in class 0. The bound of
    // 63 keeps the shift defined.
    while (log2Ceil < 63 && (uint64_t{1} << log2Ceil) < size)
        ++log2Ceil;
    const int k = log2Ceil - kVideoReadBufferSmallestShift;
    return k < 0 ? 0 : (k >= kVideoReadBufferClassCount ? kVideoReadBufferClassCount - 1 : k);
}

void* AcquireReadBuffer(uint64_t size)
{
    const int k = GetReadBufferSizeClass(size);
    BufferClass& bufferClass = GetPool().classes[k];
    bufferClass.lock.WriteLock();
    if (!bufferClass.entries.empty())
    {
        void* buffer = bufferClass.entries.back().buffer;
        bufferClass.entries.pop_back();
        bufferClass.lock.WriteUnlock();
        s_PooledCount.fetch_sub(1);
        return buffer;
    }
    bufferClass.lock.WriteUnlock();
    return KORVA_MALLOC_ALIGNED(kMemVideo, ClassBytes(k), 16);
}

void ReleaseReadBuffer(void* buffer, uint64_t size)
{
    if (buffer == nullptr)
        return;
    // The class comes from the size alone, nothing is stored with the buffer, so the caller must
    // pass the size it acquired with, or another of the same class.
    BufferClass& bufferClass = GetPool().classes[GetReadBufferSizeClass(size)];
    bufferClass.lock.WriteLock();
    bufferClass.entries.push_back({buffer, 0});
    bufferClass.lock.WriteUnlock();
    // Only the step from 0 to 1 can need a timer started; other releases skip the timer lock.
    if (s_PooledCount.fetch_add(1) + 1 == 1)
        UpdateReadBufferTrimTimer();
}

void TrimReadBufferPool()
{
    ReadBufferPool& pool = GetPool();
    for (BufferClass& bufferClass : pool.classes)
    {
        std::vector<void*> freed;
        bufferClass.lock.WriteLock();
        // The threshold stays at 10 minus the current entry count. With 12 entries all aged 3 it
        // starts at -2, is compared as 1, and five buffers go before 7 entries bring it to 3,
        // where 3 > 3 fails. A lone buffer has threshold 9 and is freed on its eleventh tick.
        int64_t threshold = 10 - static_cast<int64_t>(bufferClass.entries.size());
        while (!bufferClass.entries.empty() &&
               static_cast<int64_t>(bufferClass.entries.front().age) > (threshold < 1 ? 1 : threshold))
        {
            freed.push_back(bufferClass.entries.front().buffer);
            bufferClass.entries.pop_front();
            s_PooledCount.fetch_sub(1);
            ++threshold;
        }
        // Ageing follows the check, so a buffer meets its first tick with age 0.
        for (PooledBuffer& entry : bufferClass.entries)
            ++entry.age;
        bufferClass.lock.WriteUnlock();
        for (void* buffer : freed)
            FreeBuffer(buffer);
    }
    if (s_PooledCount.load() == 0)
        UpdateReadBufferTrimTimer();
}

void UpdateReadBufferTrimTimer()
{
    // Declared outside the locked block so that a cancelled timer is destroyed only after
    // s_TimerLock is released.
    std::unique_ptr<media::MediaTimer> stopped;
    {
        std::lock_guard<std::mutex> lock(s_TimerLock);
        // The count is read under the lock rather than passed in, so the latest caller settles the
        // timer by the current state.
        if (s_PooledCount.load() == 0)
        {
            if (s_TrimTimer != nullptr)
            {
                s_TrimTimer->Cancel();
                stopped = std::move(s_TrimTimer);
            }
        }
        else if (s_TrimTimer == nullptr)
        {
            s_TrimTimer = std::make_unique<media::MediaTimer>(media::GetGlobalMediaQueue(media::kMediaQueueLow), 1000000000ull,
                                                              1000000000ull, [] { TrimReadBufferPool(); });
            s_TrimTimer->Resume();
        }
    }
}

uint32_t GetPooledReadBufferCount()
{
    return s_PooledCount.load();
}

size_t GetPooledReadBufferCount(int sizeClass)
{
    // sizeClass must be from 0 to kVideoReadBufferClassCount - 1.
    BufferClass& bufferClass = GetPool().classes[sizeClass];
    bufferClass.lock.WriteLock();
    const size_t count = bufferClass.entries.size();
    bufferClass.lock.WriteUnlock();
    return count;
}

uint32_t GetPooledReadBufferAge(int sizeClass, size_t index)
{
    BufferClass& bufferClass = GetPool().classes[sizeClass];
    bufferClass.lock.WriteLock();
    // An index past the end gives 0, the same as a freshly returned buffer.
    const uint32_t age = index < bufferClass.entries.size() ? bufferClass.entries[index].age : 0;
    bufferClass.lock.WriteUnlock();
    return age;
}

bool IsReadBufferTrimTimerRunning()
{
    std::lock_guard<std::mutex> lock(s_TimerLock);
    return s_TrimTimer != nullptr && s_TrimTimer->IsRunning();
}

void ClearReadBufferPool()
{
    ReadBufferPool& pool = GetPool();
    for (BufferClass& bufferClass : pool.classes)
    {
        bufferClass.lock.WriteLock();
        std::deque<PooledBuffer> entries = std::move(bufferClass.entries);
        // A moved-from deque has unspecified contents, so it is cleared explicitly before others
        // can use it.
        bufferClass.entries.clear();
        bufferClass.lock.WriteUnlock();
        for (const PooledBuffer& entry : entries)
        {
            FreeBuffer(entry.buffer);
            s_PooledCount.fetch_sub(1);
        }
    }
    UpdateReadBufferTrimTimer();
}
