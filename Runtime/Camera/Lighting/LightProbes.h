// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The light probes asset (class ID 258): a scene's baked light probes. Probe positions, the tetrahedral mesh a
// position is located in (inner cells between four probes, outer cells between a hull triangle and infinity),
// second-order SH per probe and per probe the baked occlusion of up to four shadow-mask lights. Render jobs read
// the arrays only through the lighting snapshot of a render (SceneLightingSnapshot) and sample them with the
// interpolation in LightProbeInterpolation.h.
//
// Loading checks the data before anything walks it: every corner index must name a probe, every neighbour a
// cell (or -1, no neighbour), and every per-probe array must be empty or one entry per probe. Data that breaks
// these rules is refused: the asset then holds no probes and one error is logged.
//
// Main thread: the asset changes only while it is loaded or while the realtime GI attaches its array; every
// transfer and every accepted attach raises EngineCallbacks::lightProbesChanged.
#pragma once

#include <cstdint>
#include <utility>

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Math/Matrix3x4.h"
#include "Runtime/Math/SphericalHarmonicsL2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/DynamicArray.h"
#include "Runtime/Utilities/Hash128.h"

inline constexpr int kLightProbesClassID = 258;

/// One cell of the probe mesh. Inner cells have four probe corners; an outer cell has its three hull probes in
/// indices[0..2] and a negative indices[3] (-1: its ray parameter solves a cubic, other negatives a quadratic).
struct Tetrahedron
{
    int32_t indices[4] = {0, 0, 0, 0};
    int32_t neighbors[4] = {-1, -1, -1, -1}; // the cell across the face opposite corner i; -1 none
    // Inner cells: columns 0..2 map (p - P3) to the first three barycentric weights. Outer cells: each row
    // dotted with (p, 1) is one coefficient of the polynomial in the ray parameter.
    Matrix3x4f matrix;

    bool IsOuter() const { return indices[3] < 0; }

    static const char* GetTypeString() { return "Tetrahedron"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct ProbeSetIndex
{
    Hash128 m_Hash;       // the probe set's identity in the realtime GI data
    int32_t m_Offset = 0; // its first probe in m_Positions
    int32_t m_Size = 0;   // its probe count

    static const char* GetTypeString() { return "ProbeSetIndex"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct ProbeSetTetrahedralization
{
    dynamic_array<Tetrahedron> m_Tetrahedra;
    dynamic_array<Vector3f> m_HullRays; // one per probe, used by outer cells

    static const char* GetTypeString() { return "ProbeSetTetrahedralization"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

/// The probe sets that are not part of the mesh, in stored order (not sorted): stored as a "map" of pairs.
struct ProbeSetIndexMap
{
    dynamic_array<std::pair<Hash128, int32_t>> pairs;

    static const char* GetTypeString() { return "map"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct LightProbeData
{
    ProbeSetTetrahedralization m_Tetrahedralization;
    dynamic_array<ProbeSetIndex> m_ProbeSets;
    dynamic_array<Vector3f> m_Positions;
    ProbeSetIndexMap m_NonTetrahedralizedProbeSetIndexMap;

    int GetNumProbes() const { return static_cast<int>(m_Positions.size()); }
    int GetNumTetrahedra() const { return static_cast<int>(m_Tetrahedralization.m_Tetrahedra.size()); }

    static const char* GetTypeString() { return "LightProbeData"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

/// The baked occlusion of up to four shadow-mask lights at one probe.
struct LightProbeOcclusion
{
    static constexpr int kSlotCount = 4;
    int32_t m_ProbeOcclusionLightIndex[kSlotCount] = {-1, -1, -1, -1}; // the baked light's index; -1 empty slot
    float m_Occlusion[kSlotCount] = {1.0f, 1.0f, 1.0f, 1.0f};          // visibility 0 (occluded) .. 1
    int8_t m_OcclusionMaskChannel[kSlotCount] = {-1, -1, -1, -1};       // shadow-mask channel 0..3; -1 none

    static const char* GetTypeString() { return "LightProbeOcclusion"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    /// Set while reading when a stored slot count was above 4 or a channel outside -1..3: the asset is refused.
    bool damaged = false;
};

class LightProbes : public NamedObject
{
public:
    explicit LightProbes(MemLabelId label);
    ~LightProbes() override;
    const Type* GetType() const override { return TypeOf<LightProbes>(); }

    void TransferVirtual(BinaryWriteTransfer& transfer) override;
    void TransferVirtual(BinaryReadTransfer& transfer) override;
    void TransferVirtual(PPtrRemapTransfer& transfer) override;
    void TransferVirtual(TypeTreeBuildTransfer& transfer) override;
    void TransferVirtual(TypeTreeReadTransfer& transfer) override;
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    const LightProbeData& GetData() const { return m_Data; }
    const dynamic_array<SphericalHarmonicsL2>& GetBakedCoefficients() const { return m_BakedCoefficients; }
    const dynamic_array<LightProbeOcclusion>& GetBakedLightOcclusion() const { return m_BakedLightOcclusion; }
    /// The realtime GI's SH array (one per probe, owned by the GI runtime), or null.
    const SphericalHarmonicsL2* GetRealtimeCoefficients() const { return m_RealtimeCoefficients; }

    /// Replaces the contents (the data builder and tests build assets this way), checks them like a load and
    /// raises the change event. False when the data is refused (the asset is then empty and one error is logged).
    bool SetData(const LightProbeData& data, const dynamic_array<SphericalHarmonicsL2>& baked,
                 const dynamic_array<LightProbeOcclusion>& occlusion);

    /// Attaches the realtime SH (`count` entries) when the count equals the probe count, or detaches with null;
    /// anything else changes nothing. An accepted call raises the change event.
    void SetRealtimeCoefficients(const SphericalHarmonicsL2* coefficients, int count);

private:
    /// Refuses data whose indices point outside their arrays or whose arrays disagree in length: logs one error
    /// naming the asset and empties every array. True when the data is kept.
    bool ValidateLoadedData();

    LightProbeData m_Data;
    dynamic_array<SphericalHarmonicsL2> m_BakedCoefficients;
    dynamic_array<LightProbeOcclusion> m_BakedLightOcclusion;
    const SphericalHarmonicsL2* m_RealtimeCoefficients = nullptr;
};

/// Probe-set hash to first probe, sorted by hash (first 64-bit word, then the second).
class ProbeSetLookup
{
public:
    /// Empties the lookup and fills it from `data`'s probe sets.
    void Build(const LightProbeData& data);
    /// The offset of the set with `hash`; -1 when absent.
    int32_t FindOffset(const Hash128& hash) const;

private:
    dynamic_array<std::pair<Hash128, ProbeSetIndex>> m_Records;
};

/// The asset the active scene's light probes reference names; null when none is set or it is gone. Main thread.
LightProbes* GetActiveLightProbes();
/// Set by the lightmap settings of the active scene (and the tests): the asset GetActiveLightProbes answers.
void SetActiveLightProbes(LightProbes* probes);

/// Registers LightProbes (258). Main thread, before the type registry's numbering.
void RegisterLightProbesClass();
