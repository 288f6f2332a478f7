// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/GfxDevice/BuiltinShaderParamNames.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <iterator>
#include <mutex>
#include <vector>

namespace
{
// Maps built-in shader value names to slot numbers and back, and derives a shader level from a bit
// mask. In the static name tables a name's position is its slot; aliases and array names point to
// those slots. BuildRegistry merges them into four sorted lists, which the Find functions search
// by bisection through FindInList. The registry is made under a mutex and published through an
// atomic pointer, so lookups take no lock once it exists. Slot-to-name calls read the tables
// directly and need no registry.
const char* const kPerDrawMatrixNames[] = {"korva_ObjectToWorld", "korva_WorldToObject",       "korva_MatrixV",
                                           "korva_MatrixInvV",    "glstate_matrix_projection", "korva_MatrixVP"};
static_assert(std::size(kPerDrawMatrixNames) == kBuiltinPerDrawMatrixCount);

// Insert or reorder names only together with kVectorAliases, kVectorArrays and the kShaderVec
// constants, which hold slot numbers. The bare numbers between the rows give the slot of the name
// that follows.
const char* const kVectorNames[] = {
    "korva_LightColor0",
    "korva_LightColor1",
    "korva_LightColor2",
    "korva_LightColor3",
    "korva_LightColor4",
    "korva_LightColor5",
    "korva_LightColor6",
    "korva_LightColor7",
    "korva_LightPosition0",
    "korva_LightPosition1",
    "korva_LightPosition2",
    "korva_LightPosition3",
    "korva_LightPosition4",
    "korva_LightPosition5",
    "korva_LightPosition6",
    "korva_LightPosition7",
    "korva_SpotDirection0",
    "korva_SpotDirection1",
    "korva_SpotDirection2",
    "korva_SpotDirection3",
    "korva_SpotDirection4",
    "korva_SpotDirection5",
    "korva_SpotDirection6",
    "korva_SpotDirection7",
    "korva_LightAtten0",
    "korva_LightAtten1",
    "korva_LightAtten2",
    "korva_LightAtten3",
    "korva_LightAtten4",
    "korva_LightAtten5",
    "korva_LightAtten6",
    "korva_LightAtten7",
    // 32
    "korva_VertexLightParams",
    "glstate_lightmodel_ambient",
    "_WorldSpaceLightPos0",
    "_LightColor0",
    "_WorldSpaceCameraPos",
    "korva_WorldTransformParams",
    "_ProjectionParams",
    "_ScreenParams",
    "_ZBufferParams",
    "korva_OrthoParams",
    "_LightPositionRange",
    "_LightProjectionParams",
    "korva_Ambient",
    "korva_LightmapFade",
    "korva_OcclusionMaskSelector",
    "korva_ProbesOcclusion",
    // 48
    "_ShadowOffsets0",
    "_ShadowOffsets1",
    "_ShadowOffsets2",
    "_ShadowOffsets3",
    "_LightShadowData",
    "korva_LightShadowBias",
    "_LightSplitsNear",
    "_LightSplitsFar",
    "korva_ShadowSplitSpheres0",
    "korva_ShadowSplitSpheres1",
    "korva_ShadowSplitSpheres2",
    "korva_ShadowSplitSpheres3",
    // 60
    "korva_ShadowSplitSqRadii",
    "korva_ShadowCascadeScales",
    "korva_ShadowFadeCenterAndType",
    "korva_ShadowColor",
    "korva_LODFade",
    "korva_LightmapST",
    "korva_DynamicLightmapST",
    "korva_SHAr",
    "korva_SHAg",
    "korva_SHAb",
    "korva_SHBr",
    "korva_SHBg",
    "korva_SHBb",
    "korva_SHC",
    "_Time",
    "_LastTime",
    "_SinTime",
    "_CosTime",
    "_PiTime",
    "korva_DeltaTime",
    "korva_4LightPosX0",
    "korva_4LightPosY0",
    "korva_4LightPosZ0",
    "korva_4LightAtten0",
    "korva_FogStart",
    "korva_FogEnd",
    "korva_FogDensity",
    "korva_FogColor",
    "korva_FogParams",
    // 89
    "korva_CameraWorldClipPlanes0",
    "korva_CameraWorldClipPlanes1",
    "korva_CameraWorldClipPlanes2",
    "korva_CameraWorldClipPlanes3",
    "korva_CameraWorldClipPlanes4",
    "korva_CameraWorldClipPlanes5",
    // 95
    "korva_AmbientSky",
    "korva_AmbientEquator",
    "korva_AmbientGround",
    "korva_IndirectSpecColor",
    "korva_SpecCube0_HDR",
    "korva_SpecCube0_BoxMax",
    "korva_SpecCube0_BoxMin",
    "korva_SpecCube0_ProbePosition",
    "korva_SpecCube1_HDR",
    "korva_SpecCube1_BoxMax",
    "korva_SpecCube1_BoxMin",
    "korva_SpecCube1_ProbePosition",
    "korva_BillboardNormal",
    "korva_BillboardTangent",
    "korva_BillboardCameraParams",
    "korva_ProbeVolumeMin",
    "korva_ProbeVolumeSizeInv",
    "korva_ProbeVolumeParams",
    "korva_StereoEyeIndex",
    "korva_LightIndicesOffsetAndCount",
    "korva_4LightIndices0",
    "korva_4LightIndices1",
    "korva_ReflectionProbeIndicesOffsetAndCount",
    "korva_MotionVectorsParams",
    "korva_HalfStereoSeparation",
};
// Catches a missing or extra name at compile time, but not two swapped ones, which would silently
// exchange their slots.
static_assert(std::size(kVectorNames) == kBuiltinVectorCount);

// Some of these names also stand in kPerDrawMatrixNames under other slots: korva_MatrixV is 1 here
// and 2 there. A slot number therefore means something only together with its table.
const char* const kMatrixNames[] = {
    "glstate_matrix_projection",
    "korva_MatrixV",
    "korva_MatrixInvV",
    "korva_MatrixVP",
    "korva_WorldToCamera",
    "korva_CameraToWorld",
    "korva_WorldToShadow0",
    "korva_WorldToShadow1",
    "korva_WorldToShadow2",
    "korva_WorldToShadow3",
    "korva_LightmapMatrix",
    "korva_Projector",
    "korva_ProjectorDistance",
    "korva_ProjectorClip",
    "korva_GUIClipTextureMatrix",
    "korva_WorldToLight",
    "korva_CameraProjection",
    "korva_CameraInvProjection",
    "korva_ProbeVolumeWorldToObject",
    "korva_MatrixPreviousM",
    "korva_MatrixPreviousMI",
};
static_assert(std::size(kMatrixNames) == kBuiltinMatrixCount);

// The spellings gray and grey are separate slots (3 and 4), not aliases, and so are the two ramp
// names (5 and 6).
const char* const kTexEnvNames[] = {
    "white",
    "black",
    "red",
    "gray",
    "grey",
    "grayscaleRamp",
    "greyscaleRamp",
    "bump",
    "blackCube",
    "lightmap",
    "korva_Lightmap",
    "korva_LightmapInd",
    "korva_ShadowMask",
    "korva_DynamicLightmap",
    "korva_DynamicDirectionality",
    "korva_DynamicNormal",
    "_DitherMaskLOD",
    "_DitherMaskLOD2D",
    "korva_RandomRotation16",
    "korva_NHxRoughness",
    "korva_SpecCube0",
    "korva_SpecCube1",
    "korva_ProbeVolumeSH",
};
static_assert(std::size(kTexEnvNames) == kBuiltinTexEnvCount);

// One entry of a lookup list. It keeps only the pointer, so a name must outlive the registry, as
// string literals do.
struct NameIndex
{
    const char* name;
    int index;
};

const NameIndex kPerDrawMatrixAliases[] = {{"_Object2World", 0}, {"_World2Object", 1}};

// Second names for the first four lights of each eight-slot group. Positions start at 8, spot
// directions at 16 and attenuations at 24, so the attenuation of light 2 is slot 26.
const NameIndex kVectorAliases[] = {
    {"glstate_light0_diffuse", 0},        {"glstate_light1_diffuse", 1},        {"glstate_light2_diffuse", 2},
    {"glstate_light3_diffuse", 3},        {"glstate_light0_position", 8},       {"glstate_light1_position", 9},
    {"glstate_light2_position", 10},      {"glstate_light3_position", 11},      {"glstate_light0_attenuation", 24},
    {"glstate_light1_attenuation", 25},   {"glstate_light2_attenuation", 26},   {"glstate_light3_attenuation", 27},
    {"glstate_light0_spotDirection", 16}, {"glstate_light1_spotDirection", 17}, {"glstate_light2_spotDirection", 18},
    {"glstate_light3_spotDirection", 19},
};
static_assert(std::size(kVectorAliases) == 16);

struct ArrayName
{
    const char* name;
    int index;
    uint16_t size;
};
// A name without an element number finds the first slot of its run. The run must be consecutive in
// kVectorNames: _ShadowOffsets with index 48 and size 4 covers slots 48 to 51.
const ArrayName kVectorArrays[] = {
    {"korva_LightColor", 0, 8},
    {"korva_LightPosition", 8, 8},
    {"korva_SpotDirection", 16, 8},
    {"korva_LightAtten", 24, 8},
    {"_ShadowOffsets", 48, 4},
    {"korva_ShadowSplitSpheres", 56, 4},
    {"korva_CameraWorldClipPlanes", 89, 6},
};

// Several aliases may share a slot: _World2Shadow and _World2Shadow0 both give 6, the slot of
// korva_WorldToShadow0.
const NameIndex kMatrixAliases[] = {
    {"_World2Shadow", 6},          {"_World2Shadow0", 6},      {"_World2Shadow1", 7},      {"_World2Shadow2", 8},
    {"_World2Shadow3", 9},         {"korva_World2Shadow", 6},  {"korva_World2Shadow0", 6}, {"korva_World2Shadow1", 7},
    {"korva_World2Shadow2", 8},    {"korva_World2Shadow3", 9}, {"_WorldToCamera", 4},      {"_CameraToWorld", 5},
    {"_GUIClipTextureMatrix", 14}, {"_LightMatrix0", 15},      {"_Projector", 11},         {"_ProjectorDistance", 12},
    {"_ProjectorClip", 13},
};
static_assert(std::size(kMatrixAliases) == 17);
const ArrayName kMatrixArrays[] = {{"korva_WorldToShadow", 6, 4}};

// The lists are per-draw matrices (0), vectors (1), matrices (2) and texture environments (3); the
// Find functions pass these numbers. Nothing changes after publication, which is what permits
// reading without a lock.
struct Registry
{
    std::vector<NameIndex> lists[4];
    uint16_t vectorArraySizes[kBuiltinVectorCount];
    uint16_t matrixArraySizes[kBuiltinMatrixCount];
};
// Null until the first build and again after cleanup. The mutex covers building and freeing, while
// readers go through the pointer alone.
std::atomic<Registry*> s_BuiltinParamRegistry{nullptr};
std::mutex s_RegistryMutex;

// Uses the same strcmp order as the search in FindInList; a different comparison in either place
// would make lookups miss names that are present. Keep names unique within a list, since equal
// ones end up in no fixed order.
void SortList(std::vector<NameIndex>& list)
{
    std::sort(list.begin(), list.end(), [](const NameIndex& a, const NameIndex& b) { return std::strcmp(a.name, b.name) < 0; });
}

template <size_t N> void AddNames(std::vector<NameIndex>& list, const char* const (&names)[N])
{
    for (size_t i = 0; i < N; ++i)
        list.push_back({names[i], static_cast<int>(i)});
}

// Expects s_RegistryMutex to be held, as InitBuiltinShaderPropertyNames does. The object stays
// private to this thread until the last statement.
void BuildRegistry()
{
    Registry* registry = new Registry();
    AddNames(registry->lists[0], kPerDrawMatrixNames);
    for (const NameIndex& alias : kPerDrawMatrixAliases)
        registry->lists[0].push_back(alias);
    AddNames(registry->lists[1], kVectorNames);
    for (const NameIndex& alias : kVectorAliases)
        registry->lists[1].push_back(alias);
    // Each slot starts as a single value, and an array then overwrites its first slot only. Slot 8
    // thus reports 8, while slots 9 to 15 report 1.
    std::fill(std::begin(registry->vectorArraySizes), std::end(registry->vectorArraySizes), uint16_t{1});
    for (const ArrayName& array : kVectorArrays)
    {
        registry->lists[1].push_back({array.name, array.index});
        registry->vectorArraySizes[array.index] = array.size;
    }
    AddNames(registry->lists[2], kMatrixNames);
    for (const NameIndex& alias : kMatrixAliases)
        registry->lists[2].push_back(alias);
    std::fill(std::begin(registry->matrixArraySizes), std::end(registry->matrixArraySizes), uint16_t{1});
    for (const ArrayName& array : kMatrixArrays)
    {
        registry->lists[2].push_back({array.name, array.index});
        registry->matrixArraySizes[array.index] = array.size;
    }
    AddNames(registry->lists[3], kTexEnvNames);
    for (std::vector<NameIndex>& list : registry->lists)
        SortList(list);
    // The release store pairs with the acquire load in GetRegistry: a thread that sees the pointer
    // also sees the filled and sorted lists. Storing it earlier would expose half-built ones.
    s_BuiltinParamRegistry.store(registry, std::memory_order_release);
}

// Usually costs one acquire load. After a null it builds and loads again, because another thread
// may have been the one that built. The reference is valid until
// CleanupBuiltinShaderPropertyNames.
const Registry& GetRegistry()
{
    Registry* registry = s_BuiltinParamRegistry.load(std::memory_order_acquire);
    if (registry == nullptr)
    {
        InitBuiltinShaderPropertyNames();
        registry = s_BuiltinParamRegistry.load(std::memory_order_acquire);
    }
    return *registry;
}

// Looks for an exact, case-sensitive match. On a miss `outIndex` keeps its old value, so callers
// must check the result.
bool FindInList(int list, const char* name, int* outIndex)
{
    if (name == nullptr)
        return false;
    const std::vector<NameIndex>& entries = GetRegistry().lists[list];
    auto it = std::lower_bound(entries.begin(), entries.end(), name,
                               [](const NameIndex& entry, const char* key) { return std::strcmp(entry.name, key) < 0; });
    // lower_bound stops at the first entry not less than the name, which may be a different name
    // or the end, so equality needs its own test.
    if (it == entries.end() || std::strcmp(it->name, name) != 0)
        return false;
    if (outIndex != nullptr)
        *outIndex = it->index;
    return true;
}

// Gives the table's own name for a slot, not an alias, so a name found through an alias does not
// map back to itself.
template <size_t N> const char* NameAt(const char* const (&names)[N], int index)
{
    if (index < 0 || index >= static_cast<int>(N))
        return "<noninit>";
    return names[index];
}
} // namespace

void InitBuiltinShaderPropertyNames()
{
    std::lock_guard<std::mutex> lock(s_RegistryMutex);
    // Checked again under the lock: two threads can both have seen null, and the second must not
    // build and leak another registry.
    if (s_BuiltinParamRegistry.load(std::memory_order_acquire) == nullptr)
        BuildRegistry();
}

void CleanupBuiltinShaderPropertyNames()
{
    // Only the start-up and shutdown code call this, with no lookups running; a later lookup builds anew.
    std::lock_guard<std::mutex> lock(s_RegistryMutex);
    // The pointer is taken out before the delete, so a later lookup sees null. Deleting null does
    // nothing, which makes a repeated cleanup harmless.
    delete s_BuiltinParamRegistry.exchange(nullptr, std::memory_order_acq_rel);
}

bool FindBuiltinPerDrawMatrix(const char* name, int* outIndex)
{
    return FindInList(0, name, outIndex);
}
bool FindBuiltinVector(const char* name, int* outIndex)
{
    return FindInList(1, name, outIndex);
}
bool FindBuiltinMatrix(const char* name, int* outIndex)
{
    return FindInList(2, name, outIndex);
}
bool FindBuiltinTexEnv(const char* name, int* outIndex)
{
    return FindInList(3, name, outIndex);
}

uint16_t GetBuiltinVectorArraySize(int index)
{
    // The range test comes first, so an index outside the table neither reads past the array nor
    // builds the registry.
    if (index < 0 || index >= kBuiltinVectorCount)
        return 1;
    return GetRegistry().vectorArraySizes[index];
}

uint16_t GetBuiltinMatrixArraySize(int index)
{
    if (index < 0 || index >= kBuiltinMatrixCount)
        return 1;
    return GetRegistry().matrixArraySizes[index];
}

const char* GetBuiltinPerDrawMatrixName(int index)
{
    return NameAt(kPerDrawMatrixNames, index);
}
const char* GetBuiltinVectorName(int index)
{
    return NameAt(kVectorNames, index);
}
const char* GetBuiltinMatrixName(int index)
{
    return NameAt(kMatrixNames, index);
}
const char* GetBuiltinTexEnvName(int index)
{
    return NameAt(kTexEnvNames, index);
}

// Works on k, an index into kLevels. Complete bit sets choose a starting k, then single bits can
// raise it, so one demanding bit is enough for a high level even when lower bits are absent.
int GetShaderLevelFromRequirements(uint32_t mask)
{
    static constexpr int kLevels[8] = {20, 25, 30, 35, 40, 45, 46, 50};
    const uint32_t missing = ~mask;
    int k;
    // Runs from the largest set down, each containing the next, so the first match is the highest:
    // 0xEEB gives 3 (level 35), 0xE3 gives 2 (30), 0x21 gives 1 (25) and bit 0 alone gives 0 (20).
    // -1 marks a mask without bit 0.
    if ((missing & 0x13DEEB) == 0)
        k = 7;
    else if ((missing & 0x1EEB) == 0)
        k = 4;
    else if ((missing & 0xEEB) == 0)
        k = 3;
    else if ((missing & 0xE3) == 0)
        k = 2;
    else if ((missing & 0x21) != 0)
        k = (mask & 1) != 0 ? 0 : -1;
    else
        k = 1;
    // This set leaves out bit 12, which the set for k = 4 needs, so it is tested apart from the
    // chain above.
    if (k <= 3 && (missing & 0x10CEEB) == 0)
        k = 5;
    if (k <= 6)
    {
        if ((missing & 0x131EEB) == 0)
            k = 6;
        if (k <= 6)
        {
            // Bits 14 and 17 together give level 50 at once. Otherwise the tests below only raise
            // k: mask 0x1001 starts at 0, and bit 12 lifts it to 4, level 40.
            if ((missing & 0x24000) == 0)
                k = 7;
            else
            {
                if ((mask & (1u << 3)) != 0)
                    k = std::max(k, 2);
                if ((mask & 0xC00) != 0)
                    k = std::max(k, 3);
                if ((mask & (1u << 12)) != 0)
                    k = std::max(k, 4);
                if ((mask & ((1u << 14) | (1u << 20))) != 0)
                    k = std::max(k, 5);
                if ((mask & (1u << 17)) != 0)
                    k = std::max(k, 6);
                if ((mask & (1u << 18)) != 0)
                    k = 7;
            }
        }
    }
    // Reached with -1 when bit 0 is absent and no other bit raised k; masks 0 and 2 both end at
    // level 30. It must come before the lookup, where -1 would be out of range.
    if (k == -1)
        k = 2;
    return kLevels[k];
}
