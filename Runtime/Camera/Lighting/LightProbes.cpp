// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Camera/Lighting/LightProbes.h"

#include <algorithm>
#include <cmath>

#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/Lighting/SceneLightingSnapshot.h"
#include "Runtime/Camera/Lighting/SerializeSphericalHarmonics.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/Transfer/BinaryReadTransfer.h"
#include "Runtime/Serialize/Transfer/BinaryWriteTransfer.h"
#include "Runtime/Serialize/Transfer/PPtrRemapTransfer.h"
#include "Runtime/Serialize/Transfer/SerializeEngineTypes.h"
#include "Runtime/Serialize/Transfer/SerializeMath.h"
#include "Runtime/Serialize/Transfer/TypeTreeBuildTransfer.h"
#include "Runtime/Serialize/Transfer/TypeTreeReadTransfer.h"
#include "Runtime/Utilities/EngineCallbacks.h"

namespace
{
// The active asset is held by instance ID rather than by pointer, so an asset that is destroyed
// while active resolves to null in GetActiveLightProbes instead of leaving a dangling pointer.
InstanceID s_ActiveLightProbesID = kInstanceIDNone;

} // namespace

LightProbes::LightProbes(MemLabelId label) : NamedObject(label) {}

LightProbes::~LightProbes() = default;

// The order of these calls is the stored layout, so a field that is moved or inserted changes what
// existing data means. The realtime coefficients are left out because that array belongs to the GI
// runtime and is attached again through SetRealtimeCoefficients.
template <class TransferFunction> void LightProbes::Transfer(TransferFunction& transfer)
{
    NamedObject::Transfer(transfer);
    transfer.Transfer(m_Data, "m_Data");
    transfer.Transfer(m_BakedCoefficients, "m_BakedCoefficients");
    transfer.Transfer(m_BakedLightOcclusion, "m_BakedLightOcclusion");
}

void LightProbes::TransferVirtual(BinaryWriteTransfer& transfer)
{
    Transfer(transfer);
    EngineCallbacks::Get().lightProbesChanged.Invoke();
}

void LightProbes::TransferVirtual(BinaryReadTransfer& transfer)
{
    Transfer(transfer);
    // Validation has to come between the read and the event: listeners may walk the cells at once,
    // and a corner index outside the probes would send them past the end of an array.
    ValidateLoadedData();
    EngineCallbacks::Get().lightProbesChanged.Invoke();
}

void LightProbes::TransferVirtual(PPtrRemapTransfer& transfer)
{
    // The asset holds no references of its own: only the named-object part is visited.
    NamedObject::Transfer(transfer);
    EngineCallbacks::Get().lightProbesChanged.Invoke();
}

void LightProbes::TransferVirtual(TypeTreeBuildTransfer& transfer)
{
    TransferObjectAsRoot(*this, transfer);
    EngineCallbacks::Get().lightProbesChanged.Invoke();
}

void LightProbes::TransferVirtual(TypeTreeReadTransfer& transfer)
{
    TransferObjectAsRoot(*this, transfer);
    ValidateLoadedData();
    EngineCallbacks::Get().lightProbesChanged.Invoke();
}

// CheckLightProbeData answers null for good data, otherwise a phrase that goes into the log.
// Refusal is all or nothing: every array is emptied together, so the per-probe arrays cannot
// disagree with the probe count afterwards.
bool LightProbes::ValidateLoadedData()
{
    const char* fault = CheckLightProbeData(m_Data, m_BakedCoefficients, m_BakedLightOcclusion);
    if (fault == nullptr)
        return true;
    KORVA_ERROR_OBJECT(GetInstanceID(), "Light probes '%s' refused: %s. The asset holds no probes.", GetName(), fault);
    m_Data = LightProbeData();
    m_BakedCoefficients.clear();
    m_BakedLightOcclusion.clear();
    // The attached array was sized for the probe count that has just been dropped, so the pointer
    // goes with it.
    m_RealtimeCoefficients = nullptr;
    return false;
}

bool LightProbes::SetData(const LightProbeData& data, const dynamic_array<SphericalHarmonicsL2>& baked,
                          const dynamic_array<LightProbeOcclusion>& occlusion)
{
    m_Data = data;
    m_BakedCoefficients = baked;
    m_BakedLightOcclusion = occlusion;
    // A realtime array attached earlier matched the old probes. It is detached even when the new
    // count is the same, and the GI has to attach it again.
    m_RealtimeCoefficients = nullptr;
    const bool kept = ValidateLoadedData();
    // Raised for refused data too, because the previous contents are gone in either case.
    EngineCallbacks::Get().lightProbesChanged.Invoke();
    return kept;
}

void LightProbes::SetRealtimeCoefficients(const SphericalHarmonicsL2* coefficients, int count)
{
    // The count matters only when attaching. With 100 probes, an array of 99 entries is ignored
    // and no event is raised, while null detaches whatever the count is.
    if (coefficients != nullptr && count != m_Data.GetNumProbes())
        return;
    m_RealtimeCoefficients = coefficients;
    EngineCallbacks::Get().lightProbesChanged.Invoke();
}

namespace
{
// Build and FindOffset must share this ordering, because the binary search is valid only on
// records sorted by the same comparison.
bool ProbeSetHashLess(const Hash128& a, const Hash128& b)
{
    if (a.u64[0] != b.u64[0])
        return a.u64[0] < b.u64[0];
    return a.u64[1] < b.u64[1];
}
} // namespace

void ProbeSetLookup::Build(const LightProbeData& data)
{
    m_Records.clear();
    for (const ProbeSetIndex& set : data.m_ProbeSets)
        m_Records.push_back(std::make_pair(set.m_Hash, set));
    std::sort(m_Records.begin(), m_Records.end(),
              [](const auto& a, const auto& b) { return ProbeSetHashLess(a.first, b.first); });
}

int32_t ProbeSetLookup::FindOffset(const Hash128& hash) const
{
    const auto it = std::lower_bound(m_Records.begin(), m_Records.end(), hash,
                                     [](const auto& record, const Hash128& key) { return ProbeSetHashLess(record.first, key); });
    // lower_bound yields the first record not less than the hash, which may be a different, larger
    // one, so equality is tested before its offset is used.
    return it != m_Records.end() && it->first == hash ? it->second.m_Offset : -1;
}

LightProbes* GetActiveLightProbes()
{
    Object* object = InstanceIDToObject(s_ActiveLightProbesID);
    // The type check keeps an ID that resolves to some other kind of object from being cast to
    // LightProbes.
    return object != nullptr && object->Is<LightProbes>() ? static_cast<LightProbes*>(object) : nullptr;
}

void SetActiveLightProbes(LightProbes* probes)
{
    s_ActiveLightProbesID = probes != nullptr ? probes->GetInstanceID() : kInstanceIDNone;
}

void RegisterLightProbesClass()
{
    GetTypeRegistry().RegisterType(
        MakeTypeRegistrationRecord<LightProbes, NamedObject>(kLightProbesClassID, "LightProbes", "", "Core", kTypeConcrete));
}

// The tests run in priority order: a dynamic lightmap turns probes off even for custom usage, and
// custom usage wins over a baked lightmap. Usage 0 leaves `available` false, so a node without
// lightmaps then gets the ambient probe.
LightProbeMode GetRendererLightProbeMode(const SceneLightingSnapshot& snapshot, const RenderNode& node, bool realtimeGIEnabled)
{
    const uint32_t usage = (node.renderData.rendererFlags >> kRendererFlagLightProbeUsageShift) & 7u;
    bool available = false;
    if (usage == 1 || usage == 2)
        available = (snapshot.probeFlags & 2) != 0;
    else if (usage == 3)
        available = (snapshot.probeFlags & 1) != 0;
    // Lightmap indices 0xFFFE and 0xFFFF both count as having no lightmap, here and for the baked
    // index below.
    if (node.renderData.lightmapIndexDynamic < 0xFFFE)
        return kLightProbeModeOff;
    if (usage == 4)
        return kLightProbeModeCustom;
    const bool bakedLightmap = node.renderData.lightmapIndex < 0xFFFE;
    // With probes available and realtime GI on, a baked-lightmapped node with LOD mask 2 takes
    // realtime SH alone, since the lightmap already holds its baked light. The same node with LOD
    // mask 1 falls through to off.
    if (available && realtimeGIEnabled && node.lodMask >= 2)
        return bakedLightmap ? kLightProbeModeRealtime : kLightProbeModeBakedRealtime;
    if (bakedLightmap)
        return kLightProbeModeOff;
    return available ? kLightProbeModeBakedRealtime : kLightProbeModeAmbient;
}
