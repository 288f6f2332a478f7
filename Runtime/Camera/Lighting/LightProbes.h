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

#include <algorithm>
#include <cstdint>
#include <utility>

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Math/Matrix3x4.h"
#include "Runtime/Math/SphericalHarmonicsL2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Serialize/Transfer/TransferFlags.h"
#include "Runtime/Utilities/DynamicArray.h"
#include "Runtime/Utilities/Hash128.h"

inline constexpr int kLightProbesClassID = 258;

struct RenderNode;
struct SceneLightingSnapshot;

/// One renderer's interpolation result.
struct LightProbeSample
{
    float weights[4] = {0, 0, 0, 0}; // of the cell's corners indices[0..3]; the fourth is 0 in an outer cell
    int32_t index = -1;              // interpolated: the cell (next walk's start); else one probe; -1 no cells
    bool interpolated = false;
};

/// How one renderer's probe lighting is assembled.
enum LightProbeMode : int32_t
{
    kLightProbeModeOff = 0,           // zero SH
    kLightProbeModeAmbient = 1,       // the scene's ambient probe
    kLightProbeModeBaked = 2,         // interpolated baked SH
    kLightProbeModeRealtime = 3,      // interpolated realtime SH times the realtime scale
    kLightProbeModeBakedRealtime = 4, // both
    kLightProbeModeCustom = 5,        // the renderer's own properties
};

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
    int8_t m_OcclusionMaskChannel[kSlotCount] = {-1, -1, -1, -1};      // shadow-mask channel 0..3; -1 none

    static const char* GetTypeString() { return "LightProbeOcclusion"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    /// Set while reading when a stored slot count was above 4 or a channel outside -1..3: the asset is refused.
    bool damaged = false;
};

// Transfers of the stored records (see the type names above); every transfer kind uses the same field order.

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

template <class TransferFunction> inline void Tetrahedron::Transfer(TransferFunction& transfer)
{
    static const char* const kIndexNames[4] = {"indices[0]", "indices[1]", "indices[2]", "indices[3]"};
    static const char* const kNeighborNames[4] = {"neighbors[0]", "neighbors[1]", "neighbors[2]", "neighbors[3]"};
    for (int i = 0; i < 4; ++i)
        transfer.Transfer(indices[i], kIndexNames[i]);
    for (int i = 0; i < 4; ++i)
        transfer.Transfer(neighbors[i], kNeighborNames[i]);
    transfer.Transfer(matrix, "matrix");
}

template <class TransferFunction> inline void ProbeSetIndex::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Hash, "m_Hash");
    transfer.Transfer(m_Offset, "m_Offset");
    transfer.Transfer(m_Size, "m_Size");
}

template <class TransferFunction> inline void ProbeSetTetrahedralization::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Tetrahedra, "m_Tetrahedra");
    transfer.Transfer(m_HullRays, "m_HullRays");
}

template <class TransferFunction> inline void ProbeSetIndexMap::Transfer(TransferFunction& transfer)
{
    // Kept in stored order and not aligned afterwards.
    transfer.TransferSTLStyleArray(pairs, kNoMetaFlags);
}

template <class TransferFunction> inline void LightProbeData::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Tetrahedralization, "m_Tetrahedralization");
    transfer.Transfer(m_ProbeSets, "m_ProbeSets");
    transfer.Transfer(m_Positions, "m_Positions");
    transfer.Transfer(m_NonTetrahedralizedProbeSetIndexMap, "m_NonTetrahedralizedProbeSetIndexMap");
}

template <class TransferFunction> inline void LightProbeOcclusion::Transfer(TransferFunction& transfer)
{
    LightProbeSlotList<int32_t> lights{m_ProbeOcclusionLightIndex, &damaged};
    transfer.Transfer(lights, "m_ProbeOcclusionLightIndex");
    LightProbeSlotList<float> occlusion{m_Occlusion, &damaged};
    transfer.Transfer(occlusion, "m_Occlusion");
    LightProbeSlotList<int8_t> channels{m_OcclusionMaskChannel, &damaged};
    transfer.Transfer(channels, "m_OcclusionMaskChannel");
}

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

    // Interpolation. Any thread: these read only the arrays a lighting snapshot points at.

    /// Walks from cell `hint` (restarted at 0 when out of range) toward `position`, at most one step per cell and
    /// stopping on a two-cell oscillation or at a face without neighbour; writes the last cell's weights and leaves
    /// the last cell in `hint`. Nothing for a mesh without cells.
    static void FindTetrahedron(const LightProbeData& data, const Vector3f& position, int32_t& hint, float weights[4]);
    /// The weights of `position` in an outer cell (corners P0..P2, rays R0..R2): (0, 0, 0, -1) on the inner side
    /// of the hull face, else the barycentric weights in the corners moved along their rays, fourth 0.
    static void GetOuterCellWeights(const Vector3f corners[3], const Vector3f rays[3], const Vector3f& position,
                                    const Tetrahedron& cell, float weights[4]);
    /// False (index -1) without probe data or cells; else walks from `hint` and stores the cell.
    static bool GetInterpolationWeights(const SceneLightingSnapshot& snapshot, const Vector3f& position, int32_t hint,
                                        LightProbeSample& sample);
    static void InitSingleProbeSample(int32_t probe, LightProbeSample& sample);
    static void GetProbeSH(const SceneLightingSnapshot& snapshot, int32_t probe, LightProbeMode mode, SphericalHarmonicsL2& out);
    static void InterpolateSH(const SceneLightingSnapshot& snapshot, const LightProbeSample& sample, LightProbeMode mode,
                              SphericalHarmonicsL2& out);
    /// The occlusion per shadow-mask channel; 1 for channels no corner names.
    static void InterpolateOcclusionMask(const SceneLightingSnapshot& snapshot, const LightProbeSample& sample, float out[4]);
    /// The occlusion of baked light `lightIndex`; 1 where a probe holds no slot for it.
    static float InterpolateLightOcclusion(const SceneLightingSnapshot& snapshot, const LightProbeSample& sample,
                                           int32_t lightIndex);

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

/// The first rule the data breaks (every corner index names a probe, every neighbour a cell or -1, outer cells
/// have hull rays, per-probe arrays are empty or one per probe, occlusion channels -1..3, probe sets inside the
/// probes), as a phrase for the log; null when it keeps them all. Any thread.
const char* CheckLightProbeData(const LightProbeData& data, const dynamic_array<SphericalHarmonicsL2>& baked,
                                const dynamic_array<LightProbeOcclusion>& occlusion);

/// The mode of a render node's probe lighting from its light probe usage, lightmap indices and LOD mask.
LightProbeMode GetRendererLightProbeMode(const SceneLightingSnapshot& snapshot, const RenderNode& node, bool realtimeGIEnabled);

/// Sets the first three columns of an inner cell's matrix from its corners in `positions`: the inverse of the
/// columns (P0 - P3, P1 - P3, P2 - P3), so that row i dotted with (p - P3) is corner i's weight; the fourth column
/// 0. For cells made by code (the data builder, tests); the corners must not lie in one plane.
void SetInnerCellMatrix(Tetrahedron& cell, const Vector3f* positions);

/// Barycentric weights of `point` (projected onto the triangle's plane) in the triangle a, b, c.
void TriangleBarycentric(const Vector3f& a, const Vector3f& b, const Vector3f& c, const Vector3f& point, float weights[3]);

/// Registers LightProbes (258). Main thread, before the type registry's numbering.
void RegisterLightProbesClass();
