// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/GI/GIDataStore.h"

#include <cstring>
#include <utility>

#include "Runtime/Allocator/MemoryMacros.h"

namespace
{
// Every reader of the store reads the running platform's files and reports its failures.
constexpr int kGIDataStorePlatform = -1;

// Zero-filled, 16-byte aligned memory. A size of 0 gives null, which AllocateBuffers cannot tell
// from a failed allocation.
uint8_t* GIDataStoreAllocate(uint64_t size)
{
    void* memory = size > 0 ? KORVA_MALLOC_ALIGNED(kMemGI, static_cast<size_t>(size), 16) : nullptr;
    if (memory != nullptr)
        std::memset(memory, 0, static_cast<size_t>(size));
    return static_cast<uint8_t*>(memory);
}

// Takes the pointer by reference and nulls it, since the getters of RadiosityData use null to mean
// "not allocated yet".
void GIDataStoreFree(uint8_t*& buffer)
{
    if (buffer != nullptr)
        KORVA_FREE(kMemGI, buffer);
    buffer = nullptr;
}

// Sums the stored lengths, which include blocks that were skipped when the object was read.
uint64_t GIDataStoreBlockBytes(const GIFramedObject& object)
{
    uint64_t bytes = 0;
    for (int i = 0; i < object.blockCount; ++i)
        bytes += static_cast<uint64_t>(object.blocks[i].length);
    return bytes;
}

// Drops what is in `loaded` but not in `requested`. The hashes to drop are held in `difference`,
// apart from `loaded`, which each call of `remove` shrinks. The member pointer lets systems and
// probe sets share the code.
void GIDataStoreUnloadNotIn(SortedHashSet& loaded, SortedHashSet& requested, void (GIDataStore::*remove)(const Hash128&),
                            GIDataStore& store)
{
    SortedHashSet::DifferenceResult difference;
    if (loaded.Difference(requested, difference) == 0)
        return;
    for (const Hash128& hash : difference.removed)
        (store.*remove)(hash);
}
// The hashes are collected first: removing erases map entries.
template <class Map>
void GIDataStorePurge(const Map& records, bool (*inUse)(const Hash128& hash, void* userData), void* userData,
                      void (GIDataStore::*remove)(const Hash128&), GIDataStore& store)
{
    dynamic_array<Hash128> unused;
    for (const auto& [hash, data] : records)
        if (!inUse(hash, userData))
            unused.push_back(hash);
    for (const Hash128& hash : unused)
        (store.*remove)(hash);
}
} // namespace

bool RadiosityData::GetOutputSize(int& width, int& height) const
{
    // The system core's fixed header starts with its output width and height.
    if (systemCore == nullptr)
        return false;
    // Copied out because the header is a plain byte array. Both values are halved, so a stored 128
    // by 64 gives 64 by 32.
    int32_t size[2];
    std::memcpy(size, systemCore->header, sizeof(size));
    width = size[0] >> 1;
    height = size[1] >> 1;
    return true;
}

// Creates the five work buffers together, replacing earlier ones, so pointers handed out before
// the call are no longer valid. Needs the system core, the material data and the input workspace;
// the visibility data, texture and texel map play no part.
bool RadiosityData::AllocateBuffers()
{
    // Tested before ReleaseBuffers, so a call that comes too early leaves existing buffers alone.
    if (systemCore == nullptr || materialData == nullptr || inputWorkspace == nullptr)
        return false;
    ReleaseBuffers();
    int width = 0;
    int height = 0;
    GetOutputSize(width, height);
    // Both sides are tested before the casts, as a negative size would turn into a huge unsigned
    // one. A 64 by 32 output has 2048 texels, giving 8192 bytes of albedo and 16384 bytes of
    // emissive texture data.
    const uint64_t texels = width > 0 && height > 0 ? static_cast<uint64_t>(width) * static_cast<uint64_t>(height) : 0;
    // Without the radiosity kit's own layouts the work buffers mirror the data they are built from.
    dynamicMaterialWorkspace = GIDataStoreAllocate(GIDataStoreBlockBytes(*materialData) + 16);
    // The extra 16 bytes keep the request above zero even when all blocks are empty.
    albedoBuffer = GIDataStoreAllocate(GIDataStoreBlockBytes(*inputWorkspace) + 16);
    emissiveBuffer = GIDataStoreAllocate(GIDataStoreBlockBytes(*inputWorkspace) + 16);
    albedoTextureData = GIDataStoreAllocate(texels * 4);
    emissiveTextureData = GIDataStoreAllocate(texels * 8);
    return dynamicMaterialWorkspace != nullptr && albedoBuffer != nullptr && emissiveBuffer != nullptr &&
           albedoTextureData != nullptr && emissiveTextureData != nullptr;
}

// This getter and the four below allocate on first use: whichever is called first creates all five
// buffers. Each returns null while the loaded pieces that AllocateBuffers needs are missing.
uint8_t* RadiosityData::GetAlbedoBuffer()
{
    return albedoBuffer != nullptr || AllocateBuffers() ? albedoBuffer : nullptr;
}

uint8_t* RadiosityData::GetEmissiveBuffer()
{
    return emissiveBuffer != nullptr || AllocateBuffers() ? emissiveBuffer : nullptr;
}

uint8_t* RadiosityData::GetDynamicMaterialWorkspace()
{
    return dynamicMaterialWorkspace != nullptr || AllocateBuffers() ? dynamicMaterialWorkspace : nullptr;
}

uint8_t* RadiosityData::GetAlbedoTextureData()
{
    return albedoTextureData != nullptr || AllocateBuffers() ? albedoTextureData : nullptr;
}

uint8_t* RadiosityData::GetEmissiveTextureData()
{
    return emissiveTextureData != nullptr || AllocateBuffers() ? emissiveTextureData : nullptr;
}

void RadiosityData::ReleaseBuffers()
{
    GIDataStoreFree(dynamicMaterialWorkspace);
    GIDataStoreFree(albedoBuffer);
    GIDataStoreFree(emissiveBuffer);
    GIDataStoreFree(albedoTextureData);
    GIDataStoreFree(emissiveTextureData);
}

// Frees the loaded files and the work buffers. The pointers are nulled, so the record can be
// filled again and a second call finds nothing to free.
void RadiosityData::Release()
{
    ReleaseGIFramedObject(inputWorkspace);
    ReleaseGIVisibilityData(visibilityData);
    ReleaseGIFramedObject(systemCore);
    ReleaseGIFramedObject(materialData);
    ReleaseGIRGBXTexture(rgbxTexture);
    ReleaseGITexelMap(texelMap);
    inputWorkspace = systemCore = materialData = nullptr;
    visibilityData = nullptr;
    rgbxTexture = nullptr;
    texelMap = nullptr;
    ReleaseBuffers();
}

void ProbeSetCoreData::Release()
{
    ReleaseGIFramedObject(probeSetCore);
    ReleaseProbeSetPositions(positions);
    probeSetCore = nullptr;
    positions = nullptr;
}

// The records own their data through raw pointers, which are freed here by an explicit Release.
GIDataStore::~GIDataStore()
{
    for (auto& [hash, data] : m_Systems)
        data.Release();
    for (auto& [hash, data] : m_ProbeSets)
        data.Release();
}

// Reads into a local first, so a failed read neither creates an empty record nor disturbs the
// workspace already held. On success the old one is released before it is replaced. The visibility
// and material loaders follow the same pattern.
bool GIDataStore::LoadInputWorkspace(const core::string& folder, const Hash128& hash)
{
    GIFramedObject* workspace = nullptr;
    if (!ReadGIInputWorkspace(workspace, folder, hash, kGIDataStorePlatform, false))
        return false;
    RadiosityData& record = m_Systems[hash];
    ReleaseGIFramedObject(record.inputWorkspace);
    record.inputWorkspace = workspace;
    // The hash is not announced as newly loaded here; only LoadSystemCore does that.
    return true;
}

bool GIDataStore::LoadVisibilityData(const core::string& folder, const Hash128& hash)
{
    GIVisibilityData* data = nullptr;
    if (!ReadGIVisibilityData(data, folder, hash, false))
        return false;
    RadiosityData& record = m_Systems[hash];
    ReleaseGIVisibilityData(record.visibilityData);
    record.visibilityData = data;
    return true;
}

bool GIDataStore::LoadMaterialData(const core::string& folder, const Hash128& hash)
{
    GIFramedObject* material = nullptr;
    if (!ReadGIMaterialData(material, folder, hash, false))
        return false;
    RadiosityData& record = m_Systems[hash];
    ReleaseGIFramedObject(record.materialData);
    record.materialData = material;
    return true;
}

// Loads three files that belong together: the core, the texture and the texel map. The system
// counts as loaded only when all three are in place.
bool GIDataStore::LoadSystemCore(const core::string& folder, const Hash128& hash)
{
    GIFramedObject* core = nullptr;
    if (!ReadGIRadSystemCore(core, folder, hash, kGIDataStorePlatform, false))
        return false;
    RadiosityData& record = m_Systems[hash];
    ReleaseGIFramedObject(record.systemCore);
    record.systemCore = core;
    GIRGBXTexture* texture = nullptr;
    GITexelMap* texelMap = nullptr;
    // Read only after the core is stored, so from here on a failure has to undo a record that
    // already exists.
    bool complete = ReadGIRGBXTexture(texture, folder, hash, false);
    if (complete)
    {
        ReleaseGIRGBXTexture(record.rgbxTexture);
        record.rgbxTexture = texture;
        complete = ReadGITexelMap(texelMap, folder, hash, false);
        if (complete)
        {
            ReleaseGITexelMap(record.texelMap);
            record.texelMap = texelMap;
        }
    }
    if (!complete)
    {
        // Drops the whole record, including an input workspace, visibility or material data loaded
        // earlier for the same hash. Those have to be loaded again before a retry can lead to a
        // usable system.
        RemoveSystem(hash);
        return false;
    }
    // The hash waits here until CommitNewlyLoaded moves it to the loaded set, and
    // UnloadSystemsNotIn does not see it before then.
    m_NewlyLoadedSystems.PushKey(hash);
    return true;
}

// The probe set counterpart of LoadSystemCore, with two files: the core and the positions. If the
// positions fail, the record is removed again.
bool GIDataStore::LoadProbeSet(const core::string& folder, const Hash128& hash)
{
    GIFramedObject* core = nullptr;
    if (!ReadGIRadProbeSetCore(core, folder, hash, kGIDataStorePlatform, false))
        return false;
    ProbeSetCoreData& record = m_ProbeSets[hash];
    ReleaseGIFramedObject(record.probeSetCore);
    record.probeSetCore = core;
    ProbeSetPositions* positions = nullptr;
    if (!ReadGIProbeSetPositions(positions, folder, hash, false))
    {
        RemoveProbeSet(hash);
        return false;
    }
    ReleaseProbeSetPositions(record.positions);
    record.positions = positions;
    m_NewlyLoadedProbeSets.PushKey(hash);
    return true;
}

// Clears the hash from the map and from both sets, so none of them keeps naming a system whose
// data is gone. An unknown hash is accepted: the map step is skipped.
void GIDataStore::RemoveSystem(const Hash128& hash)
{
    auto it = m_Systems.find(hash);
    if (it != m_Systems.end())
    {
        // The data must be released before the entry is erased, as afterwards nothing points to
        // it.
        it->second.Release();
        m_Systems.erase(it);
    }
    m_LoadedSystems.Erase(hash);
    m_NewlyLoadedSystems.Erase(hash);
}

void GIDataStore::RemoveProbeSet(const Hash128& hash)
{
    auto it = m_ProbeSets.find(hash);
    if (it != m_ProbeSets.end())
    {
        it->second.Release();
        m_ProbeSets.erase(it);
    }
    m_LoadedProbeSets.Erase(hash);
    m_NewlyLoadedProbeSets.Erase(hash);
}

// Moves the hashes of both kinds from the newly loaded sets to the loaded ones. Whoever needs to
// know what has just arrived has to look before this call, which empties the newly loaded sets.
void GIDataStore::CommitNewlyLoaded()
{
    for (auto [newlyLoaded, loaded] :
         {std::pair{&m_NewlyLoadedSystems, &m_LoadedSystems}, std::pair{&m_NewlyLoadedProbeSets, &m_LoadedProbeSets}})
    {
        // Duplicates of already loaded hashes disappear at the loaded set's next sort.
        for (const Hash128& hash : *newlyLoaded)
            loaded->PushKey(hash);
        newlyLoaded->Clear();
    }
}

// Compares against the loaded set only. Systems not yet committed, and records that never got a
// system core, stay.
void GIDataStore::UnloadSystemsNotIn(SortedHashSet& requested)
{
    GIDataStoreUnloadNotIn(m_LoadedSystems, requested, &GIDataStore::RemoveSystem, *this);
}

void GIDataStore::UnloadProbeSetsNotIn(SortedHashSet& requested)
{
    GIDataStoreUnloadNotIn(m_LoadedProbeSets, requested, &GIDataStore::RemoveProbeSet, *this);
}

// Walks the map itself and not the loaded set, so it also reaches records that hold only some of
// their files. `userData` is passed through to `inUse` untouched.
void GIDataStore::PurgeUnusedSystems(bool (*inUse)(const Hash128& hash, void* userData), void* userData)
{
    GIDataStorePurge(m_Systems, inUse, userData, &GIDataStore::RemoveSystem, *this);
}

void GIDataStore::PurgeUnusedProbeSets(bool (*inUse)(const Hash128& hash, void* userData), void* userData)
{
    GIDataStorePurge(m_ProbeSets, inUse, userData, &GIDataStore::RemoveProbeSet, *this);
}

// The pointer refers to the record inside the map and is dead once RemoveSystem takes that record
// out.
RadiosityData* GIDataStore::FindSystem(const Hash128& hash)
{
    auto it = m_Systems.find(hash);
    return it != m_Systems.end() ? &it->second : nullptr;
}

ProbeSetCoreData* GIDataStore::FindProbeSet(const Hash128& hash)
{
    auto it = m_ProbeSets.find(hash);
    return it != m_ProbeSets.end() ? &it->second : nullptr;
}

// Returns the address of the record's pointer, so the caller can replace the workspace in place.
// Null means there is no record; a record without a workspace gives a valid address that holds
// null.
GIFramedObject** GIDataStore::FindInputWorkspace(const Hash128& hash)
{
    RadiosityData* data = FindSystem(hash);
    return data != nullptr ? &data->inputWorkspace : nullptr;
}
