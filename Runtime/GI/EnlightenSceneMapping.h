// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The table, baked with a scene and stored inside its lightmap settings, that ties renderers to the realtime GI
// systems: the renderers of each system, where each system lies in its atlas (the realtime lightmap), the scene's
// probe sets and the terrains cut into chunk systems. Additive scene loads append their mappings and unloads take
// them out again; per merged scene the mapping keeps a SceneRange. Main thread only.
#pragma once

#include <cstdint>
#include <utility>

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Serialize/Transfer/SerializeMath.h"
#include "Runtime/Utilities/DynamicArray.h"
#include "Runtime/Utilities/Hash128.h"

class BaseRenderer;
class Object;

/// The slice of lightmap sets (or GI systems and probe sets) that one loaded scene added.
struct SceneRange
{
    int32_t sceneHandle = 0;
    int32_t first = 0;
    int32_t count = 0;
    int32_t firstProbeSet = 0;
    int32_t probeSetCount = 0;

    bool operator==(const SceneRange&) const = default;
};

/// Indices at or above `firstIndex` move by `delta`; {-1, 0} is no change.
struct IndexShift
{
    int32_t firstIndex = -1;
    int32_t delta = 0;

    bool operator==(const IndexShift&) const = default;
};

struct EnlightenRendererInformation
{
    PPtr<Object> renderer;
    Vector4f dynamicLightmapSTInSystem = {0, 0, 0, 0}; // scale (x, y) and offset (z, w) inside the system
    int32_t systemId = 0;                              // index into m_Systems
    Hash128 instanceHash;

    static const char* GetTypeString() { return "EnlightenRendererInformation"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(renderer, "renderer");
        transfer.Transfer(dynamicLightmapSTInSystem, "dynamicLightmapSTInSystem");
        transfer.Transfer(systemId, "systemId");
        transfer.Transfer(instanceHash, "instanceHash");
    }
};

struct EnlightenSystemInformation
{
    uint32_t rendererIndex = 0; // first renderer in m_Renderers
    uint32_t rendererSize = 0;  // consecutive renderers of the system
    int32_t atlasIndex = 0;     // into m_SystemAtlases
    int32_t atlasOffsetX = 0;
    int32_t atlasOffsetY = 0;
    Hash128 inputSystemHash; // the key systems are looked up by
    Hash128 radiositySystemHash;

    static const char* GetTypeString() { return "EnlightenSystemInformation"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(rendererIndex, "rendererIndex");
        transfer.Transfer(rendererSize, "rendererSize");
        transfer.Transfer(atlasIndex, "atlasIndex");
        transfer.Transfer(atlasOffsetX, "atlasOffsetX");
        transfer.Transfer(atlasOffsetY, "atlasOffsetY");
        transfer.Transfer(inputSystemHash, "inputSystemHash");
        transfer.Transfer(radiositySystemHash, "radiositySystemHash");
    }
};

struct EnlightenSystemAtlasInformation
{
    int32_t atlasSize = 0;
    Hash128 atlasHash;
    int32_t firstSystemId = 0;

    static const char* GetTypeString() { return "EnlightenSystemAtlasInformation"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(atlasSize, "atlasSize");
        transfer.Transfer(atlasHash, "atlasHash");
        transfer.Transfer(firstSystemId, "firstSystemId");
    }
};

/// numChunksInX × numChunksInY consecutive systems from firstSystemId, row by row.
struct EnlightenTerrainChunksInformation
{
    int32_t firstSystemId = 0;
    int32_t numChunksInX = 0;
    int32_t numChunksInY = 0;

    static const char* GetTypeString() { return "EnlightenTerrainChunksInformation"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(firstSystemId, "firstSystemId");
        transfer.Transfer(numChunksInX, "numChunksInX");
        transfer.Transfer(numChunksInY, "numChunksInY");
    }
};

class EnlightenSceneMapping
{
public:
    static const char* GetTypeString() { return "EnlightenSceneMapping"; }
    /// The five arrays; every read rebuilds the renderer index. Data that breaks the index invariants is refused
    /// after a read: the mapping is emptied with one error.
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    // Lookups: absence is null, -1, false or the zero hash, never a message.
    const EnlightenRendererInformation* GetRendererInformation(int32_t rendererInstanceID) const;
    Hash128 GetInputSystemHashOfRenderer(int32_t rendererInstanceID) const;
    const EnlightenRendererInformation* GetSystemRenderers(int systemIndex) const;
    int GetSystemRendererCount(int systemIndex) const;
    void GetRadiositySystemHashes(dynamic_array<Hash128>& out) const;
    void GetProbeSetHashes(dynamic_array<Hash128>& out) const;
    int FindSystemIndex(const Hash128& inputSystemHash) const;
    const EnlightenSystemInformation* FindSystem(const Hash128& inputSystemHash) const;
    const EnlightenSystemAtlasInformation* GetSystemAtlas(const EnlightenSystemInformation* system) const;
    const EnlightenSystemAtlasInformation* FindSystemAtlas(const Hash128& inputSystemHash) const;
    int FindSceneRange(int32_t sceneHandle) const;
    bool FindTerrainChunks(int32_t rendererInstanceID, int* firstSystemId, int* numChunksInX, int* numChunksInY) const;
    bool GetTerrainChunkCounts(const Hash128& inputSystemHash, int* numChunksInX, int* numChunksInY) const;
    /// (1/X, 1/Y, column/X, row/Y) of the chunk system with `inputSystemHash` of the renderer's terrain.
    bool GetTerrainChunkScaleOffset(int32_t rendererInstanceID, const Hash128& inputSystemHash, Vector4f* scaleOffset) const;

    // Changes.
    void RebuildRendererIndex();
    /// One range {sceneHandle, 0, systems, 0, probe sets}, or none when the mapping holds neither.
    void ResetSceneRanges(int32_t sceneHandle);
    /// Appends `other`'s arrays with their indices moved past ours and one range for the scene.
    void AppendScene(int32_t sceneHandle, const EnlightenSceneMapping& other);
    /// Takes the scene at `rangeIndex` (found by FindSceneRange) out; returns how atlas indices move.
    IndexShift RemoveScene(int rangeIndex);
    /// Every array empty.
    void Clear();

    /// The first rule the arrays break (indices inside their arrays, renderer slices inside m_Renderers, scene
    /// ranges inside the arrays) as a phrase for the log; null when they keep them all.
    const char* CheckConsistency() const;

    dynamic_array<EnlightenRendererInformation>& GetRenderers() { return m_Renderers; }
    const dynamic_array<EnlightenRendererInformation>& GetRenderers() const { return m_Renderers; }
    dynamic_array<EnlightenSystemInformation>& GetSystems() { return m_Systems; }
    const dynamic_array<EnlightenSystemInformation>& GetSystems() const { return m_Systems; }
    dynamic_array<Hash128>& GetProbesets() { return m_Probesets; }
    const dynamic_array<Hash128>& GetProbesets() const { return m_Probesets; }
    dynamic_array<EnlightenSystemAtlasInformation>& GetSystemAtlases() { return m_SystemAtlases; }
    const dynamic_array<EnlightenSystemAtlasInformation>& GetSystemAtlases() const { return m_SystemAtlases; }
    dynamic_array<EnlightenTerrainChunksInformation>& GetTerrainChunks() { return m_TerrainChunks; }
    const dynamic_array<EnlightenTerrainChunksInformation>& GetTerrainChunks() const { return m_TerrainChunks; }
    const dynamic_array<SceneRange>& GetSceneRanges() const { return m_SceneRanges; }

private:
    void AfterRead();

    dynamic_array<EnlightenRendererInformation> m_Renderers;
    dynamic_array<EnlightenSystemInformation> m_Systems;
    dynamic_array<Hash128> m_Probesets;
    dynamic_array<SceneRange> m_SceneRanges;
    dynamic_array<EnlightenSystemAtlasInformation> m_SystemAtlases;
    dynamic_array<EnlightenTerrainChunksInformation> m_TerrainChunks;
    dynamic_array<std::pair<int32_t, int32_t>> m_RendererLookup; // (instance ID, index), sorted by ID, one per ID
};

/// The renderer's realtime lightmap scale-offset: its system-relative one, with the renderer's own tiling taken
/// out when it draws an additional-vertex-streams mesh.
Vector4f GetRendererDynamicLightmapST(const BaseRenderer* renderer, const EnlightenRendererInformation* info);

template <class TransferFunction> void EnlightenSceneMapping::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Renderers, "m_Renderers");
    transfer.Align();
    transfer.Transfer(m_Systems, "m_Systems");
    transfer.Align();
    transfer.Transfer(m_Probesets, "m_Probesets");
    transfer.Align();
    transfer.Transfer(m_SystemAtlases, "m_SystemAtlases");
    transfer.Align();
    transfer.Transfer(m_TerrainChunks, "m_TerrainChunks");
    transfer.Align();
    if constexpr (TransferFunction::IsReading())
        AfterRead();
}
