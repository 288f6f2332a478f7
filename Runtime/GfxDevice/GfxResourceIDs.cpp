// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/GfxDevice/GfxResourceIDs.h"

#include <cstdlib>
#include <cstring>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/Semaphore.h"
#include "Runtime/Utilities/IndexAllocator.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"

GfxLightMutex::GfxLightMutex() : m_Semaphore(new Semaphore()) {}

GfxLightMutex::~GfxLightMutex()
{
    delete m_Semaphore;
}

void GfxLightMutex::Lock()
{
    // A thread that finds the count above zero waits; the releasing thread signals once per waiter.
    if (m_Count.fetch_add(1, std::memory_order_acquire) > 0)
        m_Semaphore->WaitForSignal();
}

void GfxLightMutex::Unlock()
{
    if (m_Count.fetch_sub(1, std::memory_order_release) > 1)
        m_Semaphore->Signal();
}

TextureIDAllocator::TextureIDAllocator() : m_Indices(new IndexAllocator(kReuseDelay)) {}

TextureIDAllocator::~TextureIDAllocator()
{
    delete m_Indices;
}

TextureID TextureIDAllocator::Create()
{
    m_Mutex.Lock();
    const int index = m_Indices->Allocate();
    m_Mutex.Unlock();
    return TextureID{kBase + static_cast<uint32_t>(index)};
}

void TextureIDAllocator::Free(TextureID id)
{
    if (!id.IsValid())
        return;
    KORVA_FAIL_COND(id.m_ID < kBase, "TextureID %u was not made by the allocator", id.m_ID);
    m_Mutex.Lock();
    m_Indices->Free(static_cast<int>(id.m_ID - kBase));
    m_Mutex.Unlock();
}

void TextureIDAllocator::Reset()
{
    m_Mutex.Lock();
    delete m_Indices;
    m_Indices = new IndexAllocator(kReuseDelay);
    m_Mutex.Unlock();
}

TextureIDAllocator& GetTextureIDAllocator()
{
    static TextureIDAllocator s_Allocator;
    return s_Allocator;
}

namespace
{
// The allocator is a process-lifetime static, but the lists of freed IDs come from the memory manager, which the
// runtime clean-up tears down before the process exits: they are given back at the clean-up, while it is up.
void ResetTextureIDAllocator(void*)
{
    GetTextureIDAllocator().Reset();
}
RuntimeInitCleanupRegistration s_TextureIDAllocatorCleanup(nullptr, &ResetTextureIDAllocator, -1000000);
} // namespace

ResourceIDTable::~ResourceIDTable()
{
    if (m_ExternallyOwned == 0)
        FreeAll();
}

void ResourceIDTable::UpdateResource(uint32_t id, void* resource)
{
    if (id > kMaxID)
    {
        KORVA_ERROR("Resource ID out of range in %s: %u (max is %u)", "UpdateResource", id, kMaxID);
        return;
    }
    m_Mutex.Lock();
    std::atomic<void**>& pageSlot = m_Pages[id / kPageSize];
    void** page = pageSlot.load(std::memory_order_relaxed);
    if (page == nullptr)
    {
        // Pages come from the C runtime: the table is a static object that may outlive the memory manager.
        page = static_cast<void**>(std::calloc(kPageSize, sizeof(void*)));
        // Published with release order: a reader that sees the pointer sees a zeroed page.
        pageSlot.store(page, std::memory_order_release);
    }
    __atomic_store_n(&page[id % kPageSize], resource, __ATOMIC_RELEASE);
    m_Mutex.Unlock();
}

void* ResourceIDTable::GetResource(uint32_t id) const
{
    // Ids beyond the table answer none instead of reading past the page array.
    if (id > kMaxID)
        return nullptr;
    void** page = m_Pages[id / kPageSize].load(std::memory_order_acquire);
    if (page == nullptr)
        return nullptr;
    return __atomic_load_n(&page[id % kPageSize], __ATOMIC_ACQUIRE);
}

void ResourceIDTable::FreeAll()
{
    for (std::atomic<void**>& pageSlot : m_Pages)
    {
        void** page = pageSlot.exchange(nullptr, std::memory_order_acq_rel);
        if (page != nullptr)
            std::free(static_cast<void*>(page));
    }
}

ResourceIDTable& GetResourceIDTable()
{
    static ResourceIDTable s_Table;
    return s_Table;
}

namespace
{
std::atomic<uint32_t> s_ComputeBufferIDCounter{0};
}

ComputeBufferID CreateComputeBufferIDFromCounter()
{
    return ComputeBufferID{s_ComputeBufferIDCounter.fetch_add(1, std::memory_order_seq_cst) + 1};
}
