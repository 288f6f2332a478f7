// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/GfxDevice/metal/MetalStateCaches.h"

// Manages the lifetime of the device's cached state objects and gives render-target formats stable
// indices. Descriptions and depth-stencil states are freed by explicit release calls, while vertex
// declarations are listed as they are created and deleted with their cache.
void MetalStateDescriptions::ReleaseAll()
{
    blend.ReleaseAll();
    depth.ReleaseAll();
    stencil.ReleaseAll();
    raster.ReleaseAll();
}

void MetalDepthStencilCache::ReleaseAll()
{
    // Collected first because clearing the table loses the pointers.
    std::vector<metal::DepthStencilState*> states;
    m_Cache.ForEach([&states](const MetalDepthStencilKey&, metal::DepthStencilState* state) { states.push_back(state); });
    // Only the current table owns references: tables replaced by growth hold copies of the same pointers. The
    // emptied table forgets them, so a second release finds nothing.
    m_Cache.Clear();
    for (metal::DepthStencilState* state : states)
        if (state != nullptr)
            state->Release();
}

bool MetalRenderTargetFormatRegistry::Less::operator()(const MetalRenderTargetFormatKey& a,
                                                       const MetalRenderTargetFormatKey& b) const
{
    uint16_t wordsA[11];
    uint16_t wordsB[11];
    std::memcpy(wordsA, &a, sizeof(wordsA));
    std::memcpy(wordsB, &b, sizeof(wordsB));
    // The last word holds the sample and colour counts, so these are compared first, then stencil,
    // depth and colours 7 to 0. Equal keys return false, as std::map requires.
    for (int i = 10; i >= 0; --i)
        if (wordsA[i] != wordsB[i])
            return wordsA[i] < wordsB[i];
    return false;
}

int32_t MetalRenderTargetFormatRegistry::Register(const MetalRenderTargetFormatKey& key)
{
    const auto found = m_Map.find(key);
    if (found != m_Map.end())
        return found->second;
    // The index is the key's position in m_Keys: the first key gets 0, the second 1, and
    // registering the first again returns 0.
    const int32_t index = static_cast<int32_t>(m_Keys.size());
    const auto inserted = m_Map.emplace(key, index).first;
    // Map nodes do not move on insertion, so this address stays valid.
    m_Keys.push_back(&inserted->first);
    return index;
}

VertexDeclarationCacheMetal::~VertexDeclarationCacheMetal()
{
    // The base forgets its pointers before the declarations behind them are deleted.
    Clear();
    for (VertexDeclaration* declaration : m_Created)
        DestroyVertexDeclaration(declaration);
}

VertexDeclaration* VertexDeclarationCacheMetal::CreateVertexDeclaration(const VertexChannelsInfo& channels)
{
    auto* declaration = new VertexDeclarationMetal(channels);
    std::lock_guard lock(m_Mutex);
    m_Created.push_back(declaration);
    return declaration;
}

void VertexDeclarationCacheMetal::DestroyVertexDeclaration(VertexDeclaration* declaration)
{
    delete declaration;
}
