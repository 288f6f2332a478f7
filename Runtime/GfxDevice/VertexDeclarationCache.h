// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The device's vertex declarations by channel description: a lock-free double cache when rendering is threaded
// (the threading mode chosen at start-up is 2, 3 or 4), an ordered map otherwise. Each back end derives one and
// creates and destroys its own declarations. Clearing forgets entries without destroying them.
#pragma once

#include <map>

#include "Runtime/GfxDevice/GfxDoubleCache.h"
#include "Runtime/GfxDevice/VertexDeclaration.h"

class VertexDeclarationCache
{
public:
    VertexDeclarationCache();
    virtual ~VertexDeclarationCache() = default;
    VertexDeclarationCache(const VertexDeclarationCache&) = delete;
    VertexDeclarationCache& operator=(const VertexDeclarationCache&) = delete;

    VertexDeclaration* GetVertexDeclaration(const VertexChannelsInfo& channels);
    void Clear();
    bool UsesDoubleCache() const { return m_UseDoubleCache; }

protected:
    virtual VertexDeclaration* CreateVertexDeclaration(const VertexChannelsInfo& channels) = 0;
    virtual void DestroyVertexDeclaration(VertexDeclaration* declaration) = 0;

private:
    std::map<VertexChannelsInfo, VertexDeclaration*> m_Map;
    bool m_UseDoubleCache;
    GfxDoubleCache<VertexChannelsInfo, VertexDeclaration*, GfxGenericHash<VertexChannelsInfo>, std::equal_to<VertexChannelsInfo>>
        m_DoubleCache;
};
