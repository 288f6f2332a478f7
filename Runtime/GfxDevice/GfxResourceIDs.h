// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Small integer IDs in place of back-end objects: the TextureID allocator, the process-wide paged table that
// maps an ID to its native object (read without a lock, written under a light mutex) and compute-buffer IDs.
#pragma once

#include <atomic>
#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class IndexAllocator;
class Semaphore;

// A mutex for short sections: an atomic counter, and a semaphore only when threads contend.
class GfxLightMutex
{
public:
    GfxLightMutex();
    ~GfxLightMutex();
    GfxLightMutex(const GfxLightMutex&) = delete;
    GfxLightMutex& operator=(const GfxLightMutex&) = delete;
    void Lock();
    void Unlock();

private:
    std::atomic<int32_t> m_Count{0};
    Semaphore* m_Semaphore;
};

class TextureIDAllocator
{
public:
    static constexpr uint32_t kBase = 11;
    static constexpr int kReuseDelay = 1024;

    TextureIDAllocator();
    ~TextureIDAllocator();
    TextureIDAllocator(const TextureIDAllocator&) = delete;
    TextureIDAllocator& operator=(const TextureIDAllocator&) = delete;

    /// base + a fresh index; freed indices come back, oldest first, once more than 1024 wait. Any thread.
    TextureID Create();
    /// Nothing for 0. Any thread.
    void Free(TextureID id);
    /// Forgets every ID and frees the lists behind them, so nothing of the allocator is left for the memory
    /// manager's teardown; the runtime clean-up calls it once no texture exists any more. Main thread.
    void Reset();

private:
    GfxLightMutex m_Mutex;
    IndexAllocator* m_Indices;
};

/// The process-wide allocator the devices use.
TextureIDAllocator& GetTextureIDAllocator();

class ResourceIDTable
{
public:
    static constexpr uint32_t kPageSize = 1024;
    static constexpr uint32_t kPageCount = 1024;
    static constexpr uint32_t kMaxID = kPageSize * kPageCount - 1; // 1048575

    ResourceIDTable() = default;
    ~ResourceIDTable();
    ResourceIDTable(const ResourceIDTable&) = delete;
    ResourceIDTable& operator=(const ResourceIDTable&) = delete;

    /// Stores `resource` under `id`, creating its page on first write; an id above 1048575 logs
    /// "Resource ID out of range in UpdateResource: %u (max is 1048575)" and stores nothing. Any thread.
    void UpdateResource(uint32_t id, void* resource);
    /// The stored pointer, or null (no page yet, or an id beyond the table). No lock; any thread.
    void* GetResource(uint32_t id) const;
    /// Frees every page; only while no reader runs (device destruction, unload).
    void FreeAll();
    bool HasPage(uint32_t page) const { return page < kPageCount && m_Pages[page].load(std::memory_order_acquire) != nullptr; }
    void SetExternallyOwned(bool owned) { m_ExternallyOwned = owned ? 1 : 0; }

private:
    std::atomic<void**> m_Pages[kPageCount] = {};
    int32_t m_ExternallyOwned = 0;
    GfxLightMutex m_Mutex;
};

/// The process-wide native-resource table shared by the back ends.
ResourceIDTable& GetResourceIDTable();

/// Next compute-buffer ID from the process-wide counter (first 1); lock-free, never reused.
ComputeBufferID CreateComputeBufferIDFromCounter();
