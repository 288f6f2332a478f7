// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// What the realtime GI runtime has loaded from GI data files: one RadiosityData record per GI system and one
// ProbeSetCoreData per probe set, keyed by hash, with the sets of loaded and newly loaded hashes. A hash is in
// those sets only while its record's core group (system: "rsc", "rgb", "ecm"; probe set: "rpc", "pos") loaded
// completely. Records own everything they point to. Main thread.
#pragma once

#include <map>

#include "Runtime/GI/GIDataFiles.h"
#include "Runtime/GI/GIHashContainers.h"

struct Hash128KeyOrder
{
    bool operator()(const Hash128& a, const Hash128& b) const { return Hash128KeyLess(a, b); }
};

/// The loaded data of one GI system and the work buffers of its albedo and emission updates.
struct RadiosityData
{
    GIFramedObject* inputWorkspace = nullptr;
    GIVisibilityData* visibilityData = nullptr;
    GIFramedObject* systemCore = nullptr;
    GIFramedObject* materialData = nullptr;
    GIRGBXTexture* rgbxTexture = nullptr;
    GITexelMap* texelMap = nullptr;
    uint8_t* albedoTextureData = nullptr;   // 4 bytes per output texel
    uint8_t* emissiveTextureData = nullptr; // 8 bytes per output texel
    uint8_t* dynamicMaterialWorkspace = nullptr;
    uint8_t* albedoBuffer = nullptr;
    uint8_t* emissiveBuffer = nullptr;

    /// The five work buffers together; false (nothing allocated) without system core, material data and input
    /// workspace.
    bool AllocateBuffers();
    // Each allocates the buffers on first use; null when they cannot be.
    uint8_t* GetAlbedoBuffer();
    uint8_t* GetEmissiveBuffer();
    uint8_t* GetDynamicMaterialWorkspace();
    uint8_t* GetAlbedoTextureData();
    uint8_t* GetEmissiveTextureData();
    /// The system core's stored output size at half resolution (each stored value shifted right by 1).
    bool GetOutputSize(int& width, int& height) const;
    /// Frees everything and clears every field.
    void Release();

private:
    void ReleaseBuffers();
};

struct ProbeSetCoreData
{
    GIFramedObject* probeSetCore = nullptr;
    ProbeSetPositions* positions = nullptr;

    void Release();
};

class GIDataStore
{
public:
    GIDataStore() = default;
    ~GIDataStore();
    GIDataStore(const GIDataStore&) = delete;
    GIDataStore& operator=(const GIDataStore&) = delete;

    bool LoadInputWorkspace(const core::string& folder, const Hash128& hash);
    bool LoadVisibilityData(const core::string& folder, const Hash128& hash);
    bool LoadMaterialData(const core::string& folder, const Hash128& hash);
    /// "rsc", "rgb" and "ecm": a failure of the last two removes the whole record.
    bool LoadSystemCore(const core::string& folder, const Hash128& hash);
    /// "rpc" and "pos": a failure of "pos" removes the record.
    bool LoadProbeSet(const core::string& folder, const Hash128& hash);

    void RemoveSystem(const Hash128& hash);
    void RemoveProbeSet(const Hash128& hash);
    /// The newly loaded hashes join the loaded ones.
    void CommitNewlyLoaded();
    void UnloadSystemsNotIn(SortedHashSet& requested);
    void UnloadProbeSetsNotIn(SortedHashSet& requested);
    /// Removes every system / probe set for which `inUse` answers false.
    void PurgeUnusedSystems(bool (*inUse)(const Hash128& hash, void* userData), void* userData);
    void PurgeUnusedProbeSets(bool (*inUse)(const Hash128& hash, void* userData), void* userData);

    RadiosityData* FindSystem(const Hash128& hash);
    ProbeSetCoreData* FindProbeSet(const Hash128& hash);
    GIFramedObject** FindInputWorkspace(const Hash128& hash);

    SortedHashSet& GetLoadedSystems() { return m_LoadedSystems; }
    SortedHashSet& GetNewlyLoadedSystems() { return m_NewlyLoadedSystems; }
    SortedHashSet& GetLoadedProbeSets() { return m_LoadedProbeSets; }
    SortedHashSet& GetNewlyLoadedProbeSets() { return m_NewlyLoadedProbeSets; }

private:
    SortedHashSet m_LoadedSystems;
    SortedHashSet m_NewlyLoadedSystems;
    std::map<Hash128, RadiosityData, Hash128KeyOrder> m_Systems;
    SortedHashSet m_LoadedProbeSets;
    SortedHashSet m_NewlyLoadedProbeSets;
    std::map<Hash128, ProbeSetCoreData, Hash128KeyOrder> m_ProbeSets;
};
