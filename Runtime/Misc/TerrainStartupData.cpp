// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Misc/TerrainStartupData.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/MessageDescriptor.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/Misc/WindZones/TreeWindManager.h"
#include "Runtime/Modules/PlayerLoopCallbacks.h"
#include "Runtime/Utilities/FastPropertyName.h"
#include "Runtime/Utilities/MemoryPool.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"

namespace
{
// Builds and tears down the module's process-wide state through start and stop pairs, which static
// registrations hand to the runtime initialisation list at orders -1, 0 and 1. Each start step
// looks at a static of its own (a null pointer, a zero identifier, an index of -1 or a flag)
// before it works, and the matching stop step puts that static back, so a later start builds
// afresh. The getters return these statics as they are at that moment and create nothing. No lock
// guards them.
constexpr int kPoolAlignment = 16;

// Rows are indexed by TerrainPool, so they must keep the enumerators' order. CreatePool does not
// read the last column: the registrations below carry the same orders as literals, and a change
// needs both places. 38080 holds exactly 20 blocks of 1904 and 32768 holds 512 of 64, while 3600
// is 12.5 blocks of 288.
constexpr TerrainPoolDescription kPools[kTerrainPoolCount] = {
    {"QuadTreeNodeRenderer", 288, 3600, kMemTerrain, -1},
    {"SpeedTreeLocalWind", 1904, 38080, kMemTerrain, 1},
    {"MemPoolAlloc", 64, 32768, kMemPoolAlloc, 1},
};

// "_WindEnabled" must stay first, because BuildLayout sets entry 0 as a float and all later
// entries as vectors. Fewer than 16 names would still compile and leave null pointers at the end.
const char* const kFullLayoutNames[kTreeWindFullLayoutPropertyCount] = {
    "_WindEnabled",         "_ST_WindVector",      "_ST_WindGlobal",       "_ST_WindBranch",
    "_ST_WindBranchTwitch", "_ST_WindBranchWhip",  "_ST_WindBranchAnchor", "_ST_WindBranchAdherences",
    "_ST_WindTurbulences",  "_ST_WindLeaf1Ripple", "_ST_WindLeaf1Tumble",  "_ST_WindLeaf1Twitch",
    "_ST_WindLeaf2Ripple",  "_ST_WindLeaf2Tumble", "_ST_WindLeaf2Twitch",  "_ST_WindFrondRipple",
};
// Entries 0, 1, 2 and 7 of the full list, in the same relative order.
const char* const kReducedLayoutNames[kTreeWindReducedLayoutPropertyCount] = {"_WindEnabled", "_ST_WindVector", "_ST_WindGlobal",
                                                                              "_ST_WindBranchAdherences"};

const char* const kPropertyNames[] = {
    // grass and detail rendering
    "_MainTex", "_Cutoff", "_maxDistanceSqr", "_CameraPosition", "_WaveAndDistance", "_WavingTint", "_CameraRight", "_CameraUp",
    // terrain materials
    "_Control", "_SpecColor", "_Shininess", "_SpecularTex", "_MetallicTex", "_Splat0", "_Splat1", "_Splat2", "_Splat3",
    "_Normal0", "_Normal1", "_Normal2", "_Normal3", "_Specular0", "_Specular1", "_Specular2", "_Specular3", "_Metallic0",
    "_Metallic1", "_Metallic2", "_Metallic3", "_Smoothness0", "_Smoothness1", "_Smoothness2", "_Smoothness3",
    // trees
    "_Wind", "_WindQuality", "_WindEnabled", "_TerrainTreeLightDirections", "_TerrainTreeLightColors",
    "_TreeBillboardCameraRight", "_TreeBillboardCameraUp", "_TreeBillboardCameraFront", "_TreeBillboardCameraPos",
    "_TreeBillboardDistances", "_ST_WindAnimation"};
// Derived from the table, so a name added there also enlarges s_PropertyIDs, whose entry i belongs
// to name i.
constexpr size_t kPropertyNameCount = sizeof(kPropertyNames) / sizeof(kPropertyNames[0]);

MemoryPool* s_Pools[kTerrainPoolCount] = {};
bool s_SharedPoolRegistered = false; // "MemPoolAlloc" enters the process-wide list once
TerrainVertexRecord* s_Records = nullptr;
// Zero also means "not built yet": StartTreeWindModule tests this one identifier for both layouts.
uint32_t s_FullLayoutID = 0;
uint32_t s_ReducedLayoutID = 0;
FastPropertyName s_PropertyIDs[kPropertyNameCount];

MessageDescriptor kOnTerrainChanged("OnTerrainChanged", kMessageOptionNone, nullptr, "TerrainChangedFlags");

void CreatePool(TerrainPool pool)
{
    if (s_Pools[pool] != nullptr)
        return;
    const TerrainPoolDescription& description = kPools[pool];
    s_Pools[pool] = KORVA_NEW(MemoryPool, description.label)(description.label, true, description.name, description.blockSize,
                                                             description.bubbleSize, kPoolAlignment);
}

void DestroyPool(TerrainPool pool)
{
    // The label comes from the same table row that CreatePool used, so allocation and release
    // match. Clearing the slot afterwards lets CreatePool make the pool again.
    KORVA_DELETE(s_Pools[pool], kPools[pool].label);
    s_Pools[pool] = nullptr;
}

// A layout: "_WindEnabled" as the float 0, every other name as the vector (0, 0, 0, 0); its identifier is the
// sheet's layout hash.
uint32_t BuildLayout(const char* const* names, int count)
{
    static const float kZero[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    // The sheet is a local used only for its hash; nothing of it outlives the call except the
    // returned number.
    ShaderPropertySheet sheet(kMemTerrain);
    sheet.SetFloat(ResolveFastPropertyNameNow(names[0]), 0.0f);
    for (int i = 1; i < count; ++i)
        sheet.SetVector(ResolveFastPropertyNameNow(names[i]), kZero);
    // The hash is read only after every property is set and the hashes are computed, so these
    // steps must keep their order.
    sheet.ComputeHashes();
    return sheet.GetLayoutHash();
}

// The lambdas adapt steps without parameters to the list's callback and ignore its argument. At
// order -1 this pool is made before the records and the wind pool and, as clean-up runs in
// reverse, freed after them.
RuntimeInitCleanupRegistration s_NodePoolRegistration([](void*) { StartTerrainNodePool(); }, [](void*) { StopTerrainNodePool(); },
                                                      -1);
RuntimeInitCleanupRegistration s_RecordsRegistration([](void*) { StartTerrainVertexRecords(); },
                                                     [](void*) { StopTerrainVertexRecords(); }, 0);
RuntimeInitCleanupRegistration s_WindRegistration([](void*) { StartTreeWindModule(); }, [](void*) { StopTreeWindModule(); }, 1);
// The tree and the detail units both ask for the shared pool; the flag makes the second request a no-op.
RuntimeInitCleanupRegistration s_SharedPoolRegistrationTrees([](void*) { StartSharedPoolAllocPool(); },
                                                             [](void*) { StopSharedPoolAllocPool(); }, 1);
RuntimeInitCleanupRegistration s_SharedPoolRegistrationDetails([](void*) { StartSharedPoolAllocPool(); },
                                                               [](void*) { StopSharedPoolAllocPool(); }, 1);
} // namespace

const TerrainPoolDescription* GetTerrainPoolDescriptions()
{
    return kPools;
}

// The stop step deletes the pool and clears the slot, so a pointer obtained here must not be kept
// beyond it.
MemoryPool* GetTerrainPool(TerrainPool pool)
{
    return s_Pools[pool];
}

TerrainVertexRecord* GetTerrainVertexRecords()
{
    return s_Records;
}

const char* const* GetTreeWindFullLayoutNames()
{
    return kFullLayoutNames;
}

const char* const* GetTreeWindReducedLayoutNames()
{
    return kReducedLayoutNames;
}

uint32_t GetTreeWindFullLayoutID()
{
    return s_FullLayoutID;
}

uint32_t GetTreeWindReducedLayoutID()
{
    return s_ReducedLayoutID;
}

// The count also holds for GetTerrainPropertyIDs, which returns no length of its own.
const char* const* GetTerrainPropertyNames(size_t& outCount)
{
    outCount = kPropertyNameCount;
    return kPropertyNames;
}

const FastPropertyName* GetTerrainPropertyIDs()
{
    return s_PropertyIDs;
}

const MessageDescriptor& GetTerrainChangedMessage()
{
    return kOnTerrainChanged;
}

void StartTerrainNodePool()
{
    CreatePool(kTerrainPoolQuadTreeNodeRenderer);
}

void StopTerrainNodePool()
{
    DestroyPool(kTerrainPoolQuadTreeNodeRenderer);
}

void StartTerrainVertexRecords()
{
    if (s_Records != nullptr)
        return;
    s_Records =
        static_cast<TerrainVertexRecord*>(KORVA_MALLOC(kMemDefault, sizeof(TerrainVertexRecord) * kTerrainVertexRecordCount));
    // The allocation is raw memory. Without this loop the stop step would read indeterminate
    // buffer pointers and free them.
    for (int i = 0; i < kTerrainVertexRecordCount; ++i)
        s_Records[i] = TerrainVertexRecord{0, nullptr};
}

void StopTerrainVertexRecords()
{
    if (s_Records == nullptr)
        return;
    // Buffers go first, since their addresses are stored in the array freed below. They carry a
    // different label from the array.
    for (int i = 0; i < kTerrainVertexRecordCount; ++i)
        if (s_Records[i].buffer != nullptr)
            KORVA_FREE(kMemVertexData, s_Records[i].buffer);
    KORVA_FREE(kMemDefault, s_Records);
    s_Records = nullptr;
}

void StartTreeWindModule()
{
    CreatePool(kTerrainPoolSpeedTreeLocalWind);
    // The result is dropped: the call is here so that the wind manager is made in this step.
    GetTreeWindManager();
    // Names that already have an index are skipped, which makes a repeated start harmless.
    for (size_t i = 0; i < kPropertyNameCount; ++i)
        if (s_PropertyIDs[i].index == -1)
            s_PropertyIDs[i].Init(kPropertyNames[i]);
    if (s_FullLayoutID == 0)
    {
        s_FullLayoutID = BuildLayout(kFullLayoutNames, kTreeWindFullLayoutPropertyCount);
        s_ReducedLayoutID = BuildLayout(kReducedLayoutNames, kTreeWindReducedLayoutPropertyCount);
    }
}

void StopTreeWindModule()
{
    s_FullLayoutID = s_ReducedLayoutID = 0;
    // Back to -1, the value the start step looks for, so the next start initialises each name
    // again.
    for (FastPropertyName& name : s_PropertyIDs)
        name.index = -1;
    DestroyPool(kTerrainPoolSpeedTreeLocalWind);
}

void StartSharedPoolAllocPool()
{
    if (s_SharedPoolRegistered)
        return;
    CreatePool(kTerrainPoolMemPoolAlloc);
    // Without a process-wide list the pool exists but the flag stays false. A later call then
    // passes the first test, CreatePool returns at once because the slot is filled, and the
    // registration is tried again.
    if (GetRegisteredMemoryPools() != nullptr)
    {
        RegisterMemoryPool(s_Pools[kTerrainPoolMemPoolAlloc]);
        s_SharedPoolRegistered = true;
    }
}

void StopSharedPoolAllocPool()
{
    // The process-wide list goes at its own clean-up (order 0, after this one): it only holds pointers.
    s_SharedPoolRegistered = false;
    DestroyPool(kTerrainPoolMemPoolAlloc);
}

void InstallWindUpdateStep()
{
    // A plain store into the step's slot, so calling this twice leaves the same single step.
    PlayerLoopCallbacks::Get().stepFunctions[kPreUpdateWindUpdate] = &WindUpdate;
}
