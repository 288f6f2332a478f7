// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Camera/Lighting/LightProbes.h"

#include <algorithm>
#include <cmath>

#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Camera/Lighting/SerializeSphericalHarmonics.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/Transfer/BinaryReadTransfer.h"
#include "Runtime/Serialize/Transfer/BinaryWriteTransfer.h"
#include "Runtime/Serialize/Transfer/PPtrRemapTransfer.h"
#include "Runtime/Serialize/Transfer/SerializeMath.h"
#include "Runtime/Serialize/Transfer/TypeTreeBuildTransfer.h"
#include "Runtime/Serialize/Transfer/TypeTreeReadTransfer.h"
#include "Runtime/Utilities/EngineCallbacks.h"

namespace
{
// A fixed array of four slots stored as a "staticvector": a count and up to four elements, no alignment. Writers
// always store four; readers take at most four and mark the record damaged when more were stored.
template <class T> struct LightProbeSlotList
{
    T* slots;
    bool* damaged;

    static const char* GetTypeString() { return "staticvector"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        dynamic_array<T> list(kMemTempAlloc);
        list.assign(slots, slots + LightProbeOcclusion::kSlotCount);
        transfer.TransferSTLStyleArray(list, kNoMetaFlags);
        if constexpr (TransferFunction::IsReading())
        {
            if (list.size() > static_cast<size_t>(LightProbeOcclusion::kSlotCount))
                *damaged = true;
            std::copy_n(list.begin(), std::min<size_t>(list.size(), LightProbeOcclusion::kSlotCount), slots);
        }
    }
};

InstanceID s_ActiveLightProbesID = kInstanceIDNone;

// The first rule the data breaks, or null when it keeps them all.
const char* FindLightProbeDataFault(const LightProbeData& data, const dynamic_array<SphericalHarmonicsL2>& baked,
                                    const dynamic_array<LightProbeOcclusion>& occlusion)
{
    const int64_t probes = data.GetNumProbes();
    const int64_t cells = data.GetNumTetrahedra();
    const dynamic_array<Vector3f>& rays = data.m_Tetrahedralization.m_HullRays;
    if (!baked.empty() && static_cast<int64_t>(baked.size()) != probes)
        return "baked coefficient count differs from the probe count";
    if (!occlusion.empty() && static_cast<int64_t>(occlusion.size()) != probes)
        return "occlusion count differs from the probe count";
    if (!rays.empty() && static_cast<int64_t>(rays.size()) != probes)
        return "hull ray count differs from the probe count";
    for (const Tetrahedron& cell : data.m_Tetrahedralization.m_Tetrahedra)
    {
        const int corners = cell.IsOuter() ? 3 : 4;
        for (int i = 0; i < corners; ++i)
            if (cell.indices[i] < 0 || cell.indices[i] >= probes)
                return "a cell corner names no probe";
        if (cell.IsOuter() && rays.empty())
            return "an outer cell has no hull rays";
        for (int32_t neighbor : cell.neighbors)
            if (neighbor < -1 || neighbor >= cells)
                return "a cell neighbour names no cell";
    }
    for (const LightProbeOcclusion& slots : occlusion)
    {
        if (slots.damaged)
            return "an occlusion record holds more than four slots";
        for (int8_t channel : slots.m_OcclusionMaskChannel)
            if (channel < -1 || channel > 3)
                return "an occlusion channel is outside -1..3";
    }
    for (const ProbeSetIndex& set : data.m_ProbeSets)
        if (set.m_Offset < 0 || set.m_Size < 0 || static_cast<int64_t>(set.m_Offset) + set.m_Size > probes)
            return "a probe set lies outside the probes";
    return nullptr;
}
} // namespace

template <class TransferFunction> void Tetrahedron::Transfer(TransferFunction& transfer)
{
    static const char* const kIndexNames[4] = {"indices[0]", "indices[1]", "indices[2]", "indices[3]"};
    static const char* const kNeighborNames[4] = {"neighbors[0]", "neighbors[1]", "neighbors[2]", "neighbors[3]"};
    for (int i = 0; i < 4; ++i)
        transfer.Transfer(indices[i], kIndexNames[i]);
    for (int i = 0; i < 4; ++i)
        transfer.Transfer(neighbors[i], kNeighborNames[i]);
    transfer.Transfer(matrix, "matrix");
}

template <class TransferFunction> void ProbeSetIndex::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Hash, "m_Hash");
    transfer.Transfer(m_Offset, "m_Offset");
    transfer.Transfer(m_Size, "m_Size");
}

template <class TransferFunction> void ProbeSetTetrahedralization::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Tetrahedra, "m_Tetrahedra");
    transfer.Transfer(m_HullRays, "m_HullRays");
}

template <class TransferFunction> void ProbeSetIndexMap::Transfer(TransferFunction& transfer)
{
    // Kept in stored order and not aligned afterwards.
    transfer.TransferSTLStyleArray(pairs, kNoMetaFlags);
}

template <class TransferFunction> void LightProbeData::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Tetrahedralization, "m_Tetrahedralization");
    transfer.Transfer(m_ProbeSets, "m_ProbeSets");
    transfer.Transfer(m_Positions, "m_Positions");
    transfer.Transfer(m_NonTetrahedralizedProbeSetIndexMap, "m_NonTetrahedralizedProbeSetIndexMap");
}

template <class TransferFunction> void LightProbeOcclusion::Transfer(TransferFunction& transfer)
{
    LightProbeSlotList<int32_t> lights{m_ProbeOcclusionLightIndex, &damaged};
    transfer.Transfer(lights, "m_ProbeOcclusionLightIndex");
    LightProbeSlotList<float> occlusion{m_Occlusion, &damaged};
    transfer.Transfer(occlusion, "m_Occlusion");
    LightProbeSlotList<int8_t> channels{m_OcclusionMaskChannel, &damaged};
    transfer.Transfer(channels, "m_OcclusionMaskChannel");
}

LightProbes::LightProbes(MemLabelId label) : NamedObject(label)
{
}

LightProbes::~LightProbes() = default;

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

bool LightProbes::ValidateLoadedData()
{
    const char* fault = FindLightProbeDataFault(m_Data, m_BakedCoefficients, m_BakedLightOcclusion);
    if (fault == nullptr)
        return true;
    KORVA_ERROR_OBJECT(GetInstanceID(), "Light probes '%s' refused: %s. The asset holds no probes.", GetName(), fault);
    m_Data = LightProbeData();
    m_BakedCoefficients.clear();
    m_BakedLightOcclusion.clear();
    m_RealtimeCoefficients = nullptr;
    return false;
}

bool LightProbes::SetData(const LightProbeData& data, const dynamic_array<SphericalHarmonicsL2>& baked,
                          const dynamic_array<LightProbeOcclusion>& occlusion)
{
    m_Data = data;
    m_BakedCoefficients = baked;
    m_BakedLightOcclusion = occlusion;
    m_RealtimeCoefficients = nullptr;
    const bool kept = ValidateLoadedData();
    EngineCallbacks::Get().lightProbesChanged.Invoke();
    return kept;
}

void LightProbes::SetRealtimeCoefficients(const SphericalHarmonicsL2* coefficients, int count)
{
    if (coefficients != nullptr && count != m_Data.GetNumProbes())
        return;
    m_RealtimeCoefficients = coefficients;
    EngineCallbacks::Get().lightProbesChanged.Invoke();
}

namespace
{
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
    return it != m_Records.end() && it->first == hash ? it->second.m_Offset : -1;
}

LightProbes* GetActiveLightProbes()
{
    Object* object = InstanceIDToObject(s_ActiveLightProbesID);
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
