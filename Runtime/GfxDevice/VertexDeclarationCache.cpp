// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/GfxDevice/VertexDeclarationCache.h"

#include "Runtime/GfxDevice/GfxDeviceSetup.h"

// Chooses one of two stores from the threading mode at construction and answers lookups from it,
// calling the back end's CreateVertexDeclaration on a miss.
VertexDeclarationCache::VertexDeclarationCache()
{
    const GfxThreadingMode mode = GetGfxThreadingMode();
    m_UseDoubleCache =
        mode == kGfxThreadingModeThreaded || mode == kGfxThreadingModeLegacyJobs || mode == kGfxThreadingModeNativeJobs;
}

VertexDeclaration* VertexDeclarationCache::GetVertexDeclaration(const VertexChannelsInfo& channels)
{
    if (m_UseDoubleCache)
        return m_DoubleCache.Get(channels, [this](const VertexChannelsInfo& key) { return CreateVertexDeclaration(key); });
    auto it = m_Map.find(channels);
    if (it != m_Map.end())
        return it->second;
    // A null result is stored like any other, so the same channels do not reach
    // CreateVertexDeclaration again until Clear.
    VertexDeclaration* declaration = CreateVertexDeclaration(channels);
    m_Map.emplace(channels, declaration);
    return declaration;
}

void VertexDeclarationCache::Clear()
{
    m_DoubleCache.Clear();
    m_Map.clear();
}
