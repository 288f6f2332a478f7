// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The Metal device's long-lived caches: the four fixed-function state description caches (equal descriptions yield
// one pointer, so a pipeline or depth-stencil key can hold pointers), the depth-stencil state cache read without a
// lock, the render-target format registry and the vertex declaration cache.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>
#include <vector>

#include "Platform/Metal/MetalObjects.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GfxDoubleCache.h"
#include "Runtime/GfxDevice/VertexDeclarationCache.h"

/// Description → one heap copy of it, for one description type. Keys are compared as bytes (padding included, so
/// callers zero-fill descriptions). Lookups share a read lock, inserts take the write lock. Any thread.
template <typename Description> class MetalStateDescriptionCache
{
public:
    using Bytes = std::array<uint8_t, sizeof(Description)>;

    ~MetalStateDescriptionCache() { ReleaseAll(); }

    /// The cached copy of `description`; created on first use, valid until ReleaseAll.
    const Description* Get(const Description& description)
    {
        Bytes key;
        std::memcpy(key.data(), &description, sizeof(Description));
        {
            std::shared_lock lock(m_Lock);
            const auto found = m_Entries.find(key);
            if (found != m_Entries.end())
                return found->second;
        }
        std::unique_lock lock(m_Lock);
        Description*& value = m_Entries[key];
        if (value == nullptr)
            value = new Description(description);
        return value;
    }

    size_t Size() const
    {
        std::shared_lock lock(m_Lock);
        return m_Entries.size();
    }

    /// Frees every copy (device destruction).
    void ReleaseAll()
    {
        std::unique_lock lock(m_Lock);
        for (auto& entry : m_Entries)
            delete entry.second;
        m_Entries.clear();
    }

private:
    struct BytesHash
    {
        size_t operator()(const Bytes& bytes) const { return GfxGenericHashBytes(bytes.data(), bytes.size()); }
    };
    mutable std::shared_mutex m_Lock;
    std::unordered_map<Bytes, Description*, BytesHash> m_Entries;
};

/// The four description caches of a device.
struct MetalStateDescriptions
{
    MetalStateDescriptionCache<GfxBlendState> blend;
    MetalStateDescriptionCache<GfxDepthState> depth;
    MetalStateDescriptionCache<GfxStencilState> stencil;
    MetalStateDescriptionCache<GfxRasterState> raster;

    /// In the order blend, depth, stencil, raster.
    void ReleaseAll();
};

/// The key of a depth-stencil state (zero-filled before its fields are set).
struct MetalDepthStencilKey
{
    const GfxDepthState* depth;
    const GfxStencilState* stencil; // may be null
    uint8_t faceOrderFlag;          // systems before 8.1 order the stencil faces the other way
    uint8_t swapStencilFaces;       // front and back exchanged (global invert culling)
    uint8_t depthWriteAllowed;      // the target has depth
    uint8_t stencilAllowed;         // the target has stencil
    uint8_t padding[4];
};
static_assert(sizeof(MetalDepthStencilKey) == 24);

// Empty key: 24 bytes 0xFE; deleted key: 20 bytes 0xFF, then 4 bytes 0xFE.
struct MetalDepthStencilKeyEmptyDeleted
{
    static MetalDepthStencilKey Empty()
    {
        MetalDepthStencilKey key;
        std::memset(static_cast<void*>(&key), 0xFE, sizeof(key));
        return key;
    }
    static MetalDepthStencilKey Deleted()
    {
        MetalDepthStencilKey key;
        std::memset(static_cast<void*>(&key), 0xFF, 20);
        std::memset(reinterpret_cast<uint8_t*>(&key) + 20, 0xFE, 4);
        return key;
    }
};

/// Depth-stencil states by key: lock-free lookups; a grown table's predecessor lives until the end of the next
/// frame, so a reader that loaded it still finds valid states. Each value holds one reference, released by
/// ReleaseAll.
class MetalDepthStencilCache
{
public:
    using Cache = GfxDoubleCache<MetalDepthStencilKey, metal::DepthStencilState*, GfxGenericHash<MetalDepthStencilKey>,
                                 MemCmpEqualTo<MetalDepthStencilKey>, GfxDoubleCacheConcurrencyPolicy::LocklessGet,
                                 MetalDepthStencilKeyEmptyDeleted>;

    ~MetalDepthStencilCache() { ReleaseAll(); }
    /// The state for `key`, built by `creator(key)` (returning an owned reference) on a miss. Any thread.
    template <typename Creator> metal::DepthStencilState* Get(const MetalDepthStencilKey& key, Creator&& creator)
    {
        return m_Cache.Get(key, [&creator](const MetalDepthStencilKey& k) { return creator(k).Detach(); });
    }
    Cache& GetCache() { return m_Cache; }
    void ReleaseAll();

private:
    Cache m_Cache;
};

/// The pixel formats of a pass's attachments: the render-target half of a pipeline key.
struct MetalRenderTargetFormatKey
{
    uint16_t colorFormats[8];
    uint16_t depthFormat;
    uint16_t stencilFormat;
    uint8_t sampleCount;
    uint8_t colorCount;
};
static_assert(sizeof(MetalRenderTargetFormatKey) == 22);

/// Format keys by set index; entries are never removed while the device lives. Owner thread of the device.
class MetalRenderTargetFormatRegistry
{
public:
    MetalRenderTargetFormatRegistry() { m_Keys.reserve(16); }
    /// The index of `key`, registering it with the next index when new.
    int32_t Register(const MetalRenderTargetFormatKey& key);
    const MetalRenderTargetFormatKey* Get(int32_t index) const
    {
        return index >= 0 && index < static_cast<int32_t>(m_Keys.size()) ? m_Keys[index] : nullptr;
    }

private:
    // The eleven 16-bit words compared from the last to the first.
    struct Less
    {
        bool operator()(const MetalRenderTargetFormatKey& a, const MetalRenderTargetFormatKey& b) const;
    };
    std::map<MetalRenderTargetFormatKey, int32_t, Less> m_Map;
    std::vector<const MetalRenderTargetFormatKey*> m_Keys;
};

/// A vertex declaration is the channel layout alone: pipelines turn it into a vertex descriptor.
class VertexDeclarationMetal : public VertexDeclaration
{
public:
    explicit VertexDeclarationMetal(const VertexChannelsInfo& channels) : VertexDeclaration(channels), m_Channels(channels) {}
    const VertexChannelsInfo& GetChannels() const { return m_Channels; }

private:
    VertexChannelsInfo m_Channels;
};

class VertexDeclarationCacheMetal : public VertexDeclarationCache
{
public:
    ~VertexDeclarationCacheMetal() override;

protected:
    VertexDeclaration* CreateVertexDeclaration(const VertexChannelsInfo& channels) override;
    void DestroyVertexDeclaration(VertexDeclaration* declaration) override;

private:
    // Every declaration made, destroyed with the cache (the base's Clear only forgets them). Creation runs under
    // the base's lock in threaded mode; this mutex guards the list itself.
    std::mutex m_Mutex;
    std::vector<VertexDeclaration*> m_Created;
};
