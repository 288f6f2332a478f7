// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Vertex formats: one shared, immutable description per distinct channel layout, with a small cache of the vertex
// declarations built from it for the channel sets shaders ask for. Channels a shader wants but the layout lacks
// read the device's default-values stream, or (texture coordinates) the last texture coordinate present before
// them. Main thread (the manager); declarations are filled by the thread that prepares draws.
#pragma once

#include <cstdint>
#include <map>

#include "Runtime/GfxDevice/VertexDeclaration.h"
#include "Runtime/Graphics/Mesh/VertexData.h"

class GfxDevice;
class StaticVertexFormat;

class VertexFormat
{
public:
    static constexpr int kDeclarationCacheSize = 16;

    /// Copies the table and derives the available mask and stream count. Owners outside the manager may build
    /// their own; the destructor releases nothing (declarations belong to the device cache).
    explicit VertexFormat(const VertexChannelsInfo& channels);

    /// The declaration for the requested channels; with `additional` the channels of that format are bound to the
    /// streams after this format's (built each time, not cached). Null when the device builds none.
    VertexDeclaration* GetVertexDeclaration(GfxDevice& device, uint32_t requestedMask, const VertexFormat* additional = nullptr);
    /// 1 + the highest stream index among the requested channels present here; 0 when none.
    uint32_t GetStreamIndexForAdditional(uint32_t requestedMask) const;
    /// Forgets the cached declarations (they belong to a device that is going away).
    void ClearDeclarationCache();

    const VertexChannelsInfo& GetChannels() const { return m_Channels; }
    uint32_t GetAvailableChannels() const { return m_AvailableChannels; }
    uint8_t GetStreamCount() const { return m_StreamCount; }

    /// The 4-bit cache key of a request against the available channels.
    static int GetDeclarationKey(uint32_t requestedMask, uint32_t availableMask);
    /// The request the cache slot of `key` is built for.
    static uint32_t GetCanonicalRequest(int key, uint32_t availableMask);
    /// The channel table a declaration for `requestedMask` reads (see the header comment).
    VertexChannelsInfo BuildDeclarationChannels(uint32_t requestedMask, const VertexFormat* additional) const;

private:
    VertexChannelsInfo m_Channels;
    VertexDeclaration* m_Declarations[kDeclarationCacheSize] = {};
    uint32_t m_AvailableChannels = 0;
    uint8_t m_StreamCount = 0;
};

// One VertexFormat per distinct layout, alive until the manager is destroyed at exit.
class MeshVertexFormatManager
{
public:
    MeshVertexFormatManager() = default;
    ~MeshVertexFormatManager();
    MeshVertexFormatManager(const MeshVertexFormatManager&) = delete;
    MeshVertexFormatManager& operator=(const MeshVertexFormatManager&) = delete;

    /// The format of `channels`, created on first request; never null. Main thread.
    VertexFormat* GetVertexFormat(const VertexChannelsInfo& channels);
    size_t GetFormatCount() const { return m_Formats.size(); }
    /// Every format forgets its cached declarations. Graphics shutdown, before the device goes.
    void ClearDeclarationCaches();

private:
    std::map<VertexChannelsInfo, VertexFormat*> m_Formats;
};

/// The engine-wide manager ("Managers"/"MeshVertexFormatManager"), created on first use. Main thread.
MeshVertexFormatManager& GetMeshVertexFormatManager();

/// The resolver graphics start-up hands to ResolveStaticVertexFormats: the explicit table, else a single stream
/// of the declared channels in their default formats.
VertexFormat* ResolveStaticVertexFormatWithManager(const StaticVertexFormat& declaration);
/// Hands the shader warm-up the declarations of its vertex layout. Graphics start-up, main thread.
void InstallWarmUpVertexDeclarations();
/// The format of the extra position stream (TexCoord4 as three floats in stream 0).
VertexFormat* GetExtraPositionStreamFormat();

/// A single-stream table of the channels in `mask` in their default formats, in channel order.
VertexChannelsInfo BuildSingleStreamLayout(uint32_t mask);
/// A single stream of the channels in `mask` (their `formats`) and `defaultsMask` (default formats), in channel
/// order; each channel only in `aliasMask` reads the same bytes as the channel filled last before it. Returns the
/// vertex size.
uint32_t BuildSingleStreamLayoutWithDefaults(VertexChannelsInfo& out, const ChannelFormats& formats, uint32_t mask,
                                             uint32_t defaultsMask, uint32_t aliasMask);

/// True when the request needs the device's default-values stream (see the rules in VertexFormat.cpp).
bool NeedsDefaultVertexStream(uint32_t requestedMask, uint32_t availableMask);
/// The missing normal, tangent and colour bits, plus TexCoord0 when some requested texture coordinate is missing
/// and TexCoord0 is absent: what a caller that writes its own vertices must supply.
uint32_t GetMissingDefaultChannels(uint32_t requestedMask, uint32_t availableMask);
