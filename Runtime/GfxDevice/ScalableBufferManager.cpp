// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/GfxDevice/ScalableBufferManager.h"

#include <atomic>
#include <mutex>

#include "Runtime/GfxDevice/GfxDevice.h"

namespace
{
std::atomic<ScalableBufferManager*> s_Manager{nullptr};
std::mutex s_ManagerLock;
std::atomic<ScalableBufferQualityProvider> s_QualityProvider{nullptr};

// Deletes the manager at static clean-up; the exchange leaves the pointer null rather than
// dangling.
struct ManagerCleanup
{
    ~ManagerCleanup() { delete s_Manager.exchange(nullptr); }
} s_ManagerCleanup;
} // namespace

// Publishes the initial 1.0 factors if a device exists. The members must be initialised first, as
// PushScaleRecord reads them.
ScalableBufferManager::ScalableBufferManager() : m_WidthScale(1.0f), m_HeightScale(1.0f), m_Records{}, m_NextRecord(0)
{
    if (IsGfxDevice())
        GetGfxDevice().UpdateScalableBufferScale(PushScaleRecord());
}

void ScalableBufferManager::RegisterSurface(RenderSurfaceBase* surface)
{
    m_Surfaces.insert(surface);
    if ((m_WidthScale != 1.0f || m_HeightScale != 1.0f) && IsGfxDevice())
        GetGfxDevice().ScaleRenderSurface(surface, m_WidthScale, m_HeightScale);
}

// Only a registered surface is scaled back, so the check has to come before the erase.
bool ScalableBufferManager::UnregisterSurface(RenderSurfaceBase* surface, bool reset)
{
    if (reset && (m_WidthScale != 1.0f || m_HeightScale != 1.0f) && IsGfxDevice() && m_Surfaces.count(surface) != 0)
        GetGfxDevice().ScaleRenderSurface(surface, 1.0f, 1.0f);
    return m_Surfaces.erase(surface) != 0;
}

// The returned pointer refers to a ring slot: its contents hold through the next four pushes and
// are overwritten by the fifth.
const ScalableBufferScaleRecord* ScalableBufferManager::PushScaleRecord()
{
    ScalableBufferQualityProvider provider = s_QualityProvider.load(std::memory_order_acquire);
    ScalableBufferScaleRecord& record = m_Records[m_NextRecord];
    record = {m_WidthScale, m_HeightScale, provider != nullptr ? provider() : 0};
    m_NextRecord = (m_NextRecord + 1) % kRecordCount;
    return &record;
}

void ScalableBufferManager::SetScaleFactors(float widthScale, float heightScale)
{
    m_WidthScale = widthScale;
    m_HeightScale = heightScale;
}

// The first load avoids the lock once the manager exists; the second, under the lock, stops two
// threads from both creating one. The release store makes the finished object visible to the
// acquire load. The constructor runs with the lock held, so nothing it calls may come back here.
ScalableBufferManager& GetScalableBufferManager()
{
    ScalableBufferManager* manager = s_Manager.load(std::memory_order_acquire);
    if (manager != nullptr)
        return *manager;
    std::lock_guard<std::mutex> lock(s_ManagerLock);
    manager = s_Manager.load(std::memory_order_acquire);
    if (manager == nullptr)
    {
        manager = new ScalableBufferManager();
        s_Manager.store(manager, std::memory_order_release);
    }
    return *manager;
}

void SetScalableBufferQualityProvider(ScalableBufferQualityProvider provider)
{
    s_QualityProvider.store(provider, std::memory_order_release);
}
