// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Camera/Lighting/CameraShadowMapCache.h"

#include "Runtime/Graphics/Textures/RenderBufferManager.h"

// Holds at most one entry per light and gives the pooled textures back. An entry can own two: the
// one in use, and a shadow map set aside while a screen-space mask takes its place. Release
// returns both at once, whereas Clear first lets ReleaseEyeMasks reduce each entry to a single
// texture.
CameraShadowMapCache::~CameraShadowMapCache()
{
    Clear();
}

const CameraShadowMap* CameraShadowMapCache::Find(InstanceID light) const
{
    const auto found = m_Maps.find(light);
    return found != m_Maps.end() ? &found->second : nullptr;
}

CameraShadowMap* CameraShadowMapCache::Find(InstanceID light)
{
    const auto found = m_Maps.find(light);
    return found != m_Maps.end() ? &found->second : nullptr;
}

bool CameraShadowMapCache::Insert(const CameraShadowMap& map, InstanceID light)
{
    return m_Maps.emplace(light, map).second;
}

void CameraShadowMapCache::Release(InstanceID light)
{
    const auto found = m_Maps.find(light);
    if (found == m_Maps.end())
        return;
    RenderBufferManager& pool = GetRenderBufferManager();
    if (found->second.texture != nullptr)
        pool.ReleaseTempBuffer(found->second.texture);
    if (found->second.keptShadowMap != nullptr)
        pool.ReleaseTempBuffer(found->second.keptShadowMap);
    m_Maps.erase(found);
}

void CameraShadowMapCache::Clear()
{
    // Must come first: the loop below looks only at texture, so a map still in keptShadowMap would
    // not go back to the pool.
    ReleaseEyeMasks();
    for (auto& [light, map] : m_Maps)
        if (map.texture != nullptr)
            GetRenderBufferManager().ReleaseTempBuffer(map.texture);
    m_Maps.clear();
}

void CameraShadowMapCache::ReleaseEyeMasks()
{
    for (auto& [light, map] : m_Maps)
    {
        if (map.keptShadowMap == nullptr)
            continue;
        if (map.texture != nullptr)
            GetRenderBufferManager().ReleaseTempBuffer(map.texture);
        map.texture = map.keptShadowMap;
        // Ownership has moved to texture; leaving the old pointer set would make a later Release
        // return the same map twice.
        map.keptShadowMap = nullptr;
        map.screenSpace = false;
    }
}
