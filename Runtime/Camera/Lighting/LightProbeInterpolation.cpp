// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The light probe data check, locating a point in the probe mesh and blending the probes of its cell: plain data
// functions, also built into the loader's fuzz harness.
#include <algorithm>
#include <cmath>

#include "Runtime/Camera/Lighting/LightProbes.h"
#include "Runtime/Camera/Lighting/SceneLightingSnapshot.h"

namespace
{
// The ray parameter of an outer cell whose corners move along a cubic: the smallest root >= 0, else the largest.
float LightProbeCubicRayParameter(double a, double b, double c)
{
    // The monic cubic is t^3 + a t^2 + b t + c. Substituting t = u - A removes the square term and
    // leaves u^3 + 3Q u + 2R = 0, and the sign of D tells how many real roots that has.
    const double A = a / 3.0;
    const double Q = b / 3.0 - A * A;
    const double R = A * A * A - A * b / 2.0 + c / 2.0;
    const double D = Q * Q * Q + R * R;
    // A positive D means one real root, returned even when negative. With a = b = 0 and c = -8: R
    // = -4, D = 16, E = 2 and the result is 2.
    if (D > 0.0)
    {
        const double E = std::cbrt(std::sqrt(D) - R);
        return static_cast<float>(E - A - Q / E);
    }
    // Three real roots, by the trigonometric form. For a = -6, b = 11, c = -6: A = -2, R = 0 and
    // theta is a quarter turn, giving the roots 3, 1 and 2, of which 1 is chosen.
    const double theta = std::acos(-R / std::sqrt(-Q * Q * Q));
    const double m = 2.0 * std::sqrt(-Q);
    const double roots[3] = {m * std::cos(theta / 3.0) - A, m * std::cos((theta + 6.2831854820251465) / 3.0) - A,
                             m * std::cos((theta + 12.566370964050293) / 3.0) - A};
    double best = 0.0;
    bool found = false;
    for (double root : roots)
        if (root >= 0.0 && (!found || root < best))
        {
            best = root;
            found = true;
        }
    if (!found)
        best = std::max(roots[0], std::max(roots[1], roots[2]));
    return static_cast<float>(best);
}

float LightProbeQuadraticRayParameter(float a, float b, float c)
{
    // With almost no square term the equation is b t + c = 0; if b vanishes too, t = 0 leaves the
    // corners where they are.
    if (std::fabs(a) < 0.00001f)
        return std::fabs(b) > 0.00001f ? -c / b : 0.0f;
    const float D = b * b - 4.0f * a * c;
    if (D < 0.0f)
        return 0.0f;
    // Takes the root with the positive square root: a = 1, b = 1, c = -6 gives D = 25 and t = 2.
    return (std::sqrt(D) - b) * (0.5f / a);
}

// The corners of a sample: the cell's corner probes with their weights, or its single probe with weight 1.
// Returns the count (0 when the sample's cell is out of range).
int LightProbeSampleCorners(const SceneLightingSnapshot& snapshot, const LightProbeSample& sample, int32_t probes[4],
                            float weights[4])
{
    // The index is passed on unchecked and may be -1, so callers test the range before they read a
    // record.
    if (!sample.interpolated)
    {
        probes[0] = sample.index;
        weights[0] = 1.0f;
        return 1;
    }
    const LightProbeData* data = snapshot.probeData;
    if (data == nullptr || sample.index < 0 || sample.index >= data->GetNumTetrahedra())
        return 0;
    const Tetrahedron& cell = data->m_Tetrahedralization.m_Tetrahedra[sample.index];
    // An outer cell's fourth index is not a probe; GetOuterCellWeights reads it to choose between
    // the cubic and the quadratic.
    const int count = cell.IsOuter() ? 3 : 4;
    for (int i = 0; i < count; ++i)
    {
        probes[i] = cell.indices[i];
        weights[i] = sample.weights[i];
    }
    return count;
}
} // namespace

// Returns null for consistent data, else a text for the first mismatch found. FindTetrahedron
// indexes positions, rays and neighbours without range checks of its own, so it depends on the
// rules tested here.
const char* CheckLightProbeData(const LightProbeData& data, const dynamic_array<SphericalHarmonicsL2>& baked,
                                const dynamic_array<LightProbeOcclusion>& occlusion)
{
    const int64_t probes = data.GetNumProbes();
    const int64_t cells = data.GetNumTetrahedra();
    const dynamic_array<Vector3f>& rays = data.m_Tetrahedralization.m_HullRays;
    // Empty arrays are accepted here and below; the blending functions fall back to zero light or
    // full visibility for them.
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
        // -1 is the valid mark for no neighbour, at which the walk in FindTetrahedron stops.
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
    // The sum is formed in 64 bits: an offset of 2147483647 with size 1 would overflow 32 bits and
    // could pass the test.
    for (const ProbeSetIndex& set : data.m_ProbeSets)
        if (set.m_Offset < 0 || set.m_Size < 0 || static_cast<int64_t>(set.m_Offset) + set.m_Size > probes)
            return "a probe set lies outside the probes";
    return nullptr;
}

// Builds the matrix that turns an offset from corner 3 into the weights of corners 0 to 2. It must
// be rebuilt when a corner moves, and the corners must not lie in one plane, since the determinant
// divides each row.
void SetInnerCellMatrix(Tetrahedron& cell, const Vector3f* positions)
{
    const Vector3f p3 = positions[cell.indices[3]];
    const Vector3f c0 = positions[cell.indices[0]] - p3, c1 = positions[cell.indices[1]] - p3,
                   c2 = positions[cell.indices[2]] - p3;
    // Rows of the inverse are the cross products of the other two columns over the determinant.
    const float det = Dot(c0, Cross(c1, c2));
    // With corner 3 at the origin and edges of length 2 along the axes, det is 8 and row 0 is
    // (0.5, 0, 0), so the point (1, 0, 0) gets weight 0.5 for corner 0 and 0.5 for corner 3.
    const Vector3f rows[3] = {Cross(c1, c2) / det, Cross(c2, c0) / det, Cross(c0, c1) / det};
    for (int r = 0; r < 3; ++r)
    {
        cell.matrix.e[r][0] = rows[r].x;
        cell.matrix.e[r][1] = rows[r].y;
        cell.matrix.e[r][2] = rows[r].z;
        // The translation column stays zero because FindTetrahedron subtracts corner 3 before it
        // multiplies; outer cells do use this column.
        cell.matrix.e[r][3] = 0.0f;
    }
}

// Each weight is the signed area of the triangle opposite its corner, relative to the whole.
// Weights turn negative outside the triangle, and an offset along the normal has no effect.
void TriangleBarycentric(const Vector3f& a, const Vector3f& b, const Vector3f& c, const Vector3f& point, float weights[3])
{
    const Vector3f normal = Cross(b - a, c - a);
    const float area = Dot(normal, normal);
    // For a = (0, 0, 0), b = (1, 0, 0), c = (0, 1, 0) and the point (0.25, 0.25, 0) the weights
    // are 0.5, 0.25 and 0.25. The last comes by subtraction, so the three sum to 1.
    weights[0] = Dot(normal, Cross(b - point, c - point)) / area;
    weights[1] = Dot(normal, Cross(c - point, a - point)) / area;
    weights[2] = 1.0f - weights[0] - weights[1];
}

void LightProbes::GetOuterCellWeights(const Vector3f corners[3], const Vector3f rays[3], const Vector3f& p,
                                      const Tetrahedron& cell, float weights[4])
{
    const float side = Dot(p - corners[0], Cross(corners[2] - corners[0], corners[1] - corners[0]));
    // The point is on the inner side of the hull triangle. The lone negative weight makes
    // FindTetrahedron leave through neighbour 3.
    if (side < 0.0f)
    {
        weights[0] = weights[1] = weights[2] = 0.0f;
        weights[3] = -1.0f;
        return;
    }
    const Matrix3x4f& m = cell.matrix;
    float coefficients[3];
    // The polynomial's coefficients are linear in the point, so one matrix row yields each of
    // them, here including the translation column.
    for (int row = 0; row < 3; ++row)
        coefficients[row] = m.e[row][0] * p.x + m.e[row][1] * p.y + m.e[row][2] * p.z + m.e[row][3];
    const float t = cell.indices[3] == -1 ? LightProbeCubicRayParameter(coefficients[0], coefficients[1], coefficients[2])
                                          : LightProbeQuadraticRayParameter(coefficients[0], coefficients[1], coefficients[2]);
    // Moving each corner by t along its ray brings the triangle level with the point, whose
    // weights are then those within the moved triangle.
    TriangleBarycentric(corners[0] + rays[0] * t, corners[1] + rays[1] * t, corners[2] + rays[2] * t, p, weights);
    // A zero here leaves the decision whether the point is inside to the three corner weights.
    weights[3] = 0.0f;
}

// Walks from the hinted cell towards the point, crossing the face with the lowest weight each
// time. `hint` is input and result, so passing the last cell back shortens the search for a nearby
// point.
void LightProbes::FindTetrahedron(const LightProbeData& data, const Vector3f& position, int32_t& hint, float weights[4])
{
    const int count = data.GetNumTetrahedra();
    if (hint < 0 || hint >= count)
        hint = 0;
    // Without cells the weights stay unwritten, which is why GetInterpolationWeights tests for
    // this first.
    if (count == 0)
        return;
    const Tetrahedron* cells = data.m_Tetrahedralization.m_Tetrahedra.data();
    const Vector3f* positions = data.m_Positions.data();
    const Vector3f* rays = data.m_Tetrahedralization.m_HullRays.data();
    int32_t previous = -1;
    int32_t beforePrevious = -1;
    // The step limit ends a walk that circles through several cells without finding one that holds
    // the point.
    for (int step = 0; step < count; ++step)
    {
        const int32_t t = hint;
        const Tetrahedron& cell = cells[t];
        if (!cell.IsOuter())
        {
            const Vector3f d = position - positions[cell.indices[3]];
            const Matrix3x4f& m = cell.matrix;
            weights[0] = m.e[0][0] * d.x + m.e[0][1] * d.y + m.e[0][2] * d.z;
            weights[1] = m.e[1][0] * d.x + m.e[1][1] * d.y + m.e[1][2] * d.z;
            weights[2] = m.e[2][0] * d.x + m.e[2][1] * d.y + m.e[2][2] * d.z;
            weights[3] = 1.0f - weights[0] - weights[1] - weights[2];
        }
        else
        {
            const Vector3f corners[3] = {positions[cell.indices[0]], positions[cell.indices[1]], positions[cell.indices[2]]};
            const Vector3f cornerRays[3] = {rays[cell.indices[0]], rays[cell.indices[1]], rays[cell.indices[2]]};
            GetOuterCellWeights(corners, cornerRays, position, cell, weights);
        }
        if (weights[0] >= 0.0f && weights[1] >= 0.0f && weights[2] >= 0.0f && weights[3] >= 0.0f)
            return;
        // Rounding on a shared face can send the walk back and forth. For cells 5, 6, 5 the third
        // step finds 5 again and stops there, possibly with a slightly negative weight.
        if (t == beforePrevious)
            return;
        // neighbors[i] lies across the face opposite corner i. The comparisons are strict, so the
        // higher index wins a tie: (0.5, -0.2, 0.9, -0.2) leaves through face 3.
        int face = 3;
        if (weights[0] < weights[1] && weights[0] < weights[2] && weights[0] < weights[3])
            face = 0;
        else if (weights[1] < weights[2] && weights[1] < weights[3])
            face = 1;
        else if (weights[2] < weights[3])
            face = 2;
        // A face without neighbour (a mesh without outer cells): the point lies beyond it; keep this cell.
        if (cell.neighbors[face] < 0)
            return;
        beforePrevious = previous;
        previous = t;
        hint = cell.neighbors[face];
    }
}

bool LightProbes::GetInterpolationWeights(const SceneLightingSnapshot& snapshot, const Vector3f& position, int32_t hint,
                                          LightProbeSample& sample)
{
    // On failure only the index is set; the caller must still initialise the sample, as
    // ProxyVolumeFillJob does with InitSingleProbeSample(-1).
    if (snapshot.probeData == nullptr || snapshot.probeData->GetNumTetrahedra() == 0)
    {
        sample.index = -1;
        return false;
    }
    FindTetrahedron(*snapshot.probeData, position, hint, sample.weights);
    sample.index = hint;
    sample.interpolated = true;
    return true;
}

void LightProbes::InitSingleProbeSample(int32_t probe, LightProbeSample& sample)
{
    // These zeros are not used for blending: LightProbeSampleCorners supplies the weight 1 for a
    // single probe.
    sample.weights[0] = sample.weights[1] = sample.weights[2] = sample.weights[3] = 0.0f;
    sample.index = probe;
    sample.interpolated = false;
}

void LightProbes::GetProbeSH(const SceneLightingSnapshot& snapshot, int32_t probe, LightProbeMode mode, SphericalHarmonicsL2& out)
{
    out.SetZero();
    if (probe < 0)
        return;
    const dynamic_array<SphericalHarmonicsL2>* baked = snapshot.bakedCoefficients;
    // Baked light is assigned and realtime light added after it, so this order must stay. Baked
    // 0.4 and realtime 0.3 at scale 2 give 1.0.
    if ((mode == kLightProbeModeBaked || mode == kLightProbeModeBakedRealtime) && baked != nullptr &&
        static_cast<size_t>(probe) < baked->size())
        out = (*baked)[probe];
    const int probeCount = snapshot.probeData != nullptr ? snapshot.probeData->GetNumProbes() : 0;
    // The realtime coefficients are a bare pointer without a length, so the probe count bounds the
    // index.
    if ((mode == kLightProbeModeRealtime || mode == kLightProbeModeBakedRealtime) && snapshot.realtimeCoefficients != nullptr &&
        probe < probeCount)
        out.AddWeighted(snapshot.realtimeCoefficients[probe], snapshot.realtimeScale);
}

void LightProbes::InterpolateSH(const SceneLightingSnapshot& snapshot, const LightProbeSample& sample, LightProbeMode mode,
                                SphericalHarmonicsL2& out)
{
    if (!sample.interpolated)
    {
        GetProbeSH(snapshot, sample.index, mode, out);
        return;
    }
    out.SetZero();
    int32_t probes[4];
    float weights[4];
    // A count of 0 skips the loop and leaves the result black.
    const int count = LightProbeSampleCorners(snapshot, sample, probes, weights);
    for (int i = 0; i < count; ++i)
    {
        SphericalHarmonicsL2 corner;
        GetProbeSH(snapshot, probes[i], mode, corner);
        out.AddWeighted(corner, weights[i]);
    }
}

void LightProbes::InterpolateOcclusionMask(const SceneLightingSnapshot& snapshot, const LightProbeSample& sample, float out[4])
{
    out[0] = out[1] = out[2] = out[3] = 1.0f;
    const dynamic_array<LightProbeOcclusion>* occlusion = snapshot.bakedOcclusion;
    if (occlusion == nullptr || occlusion->empty())
        return;
    int32_t probes[4];
    float weights[4];
    const int count = LightProbeSampleCorners(snapshot, sample, probes, weights);
    // `seen` tells a channel that blended to 0 from one that no corner uses, which keeps its 1. A
    // corner lacking the channel adds nothing: weights 0.5 and 0.5 with a single value of 0.8 give
    // 0.4.
    float accumulated[4] = {0, 0, 0, 0};
    bool seen[4] = {false, false, false, false};
    for (int i = 0; i < count; ++i)
    {
        // Loading keeps one record per probe, but a single-probe sample carries a renderer's stored index.
        if (probes[i] < 0 || static_cast<size_t>(probes[i]) >= occlusion->size())
            continue;
        const LightProbeOcclusion& slots = (*occlusion)[probes[i]];
        for (int slot = 0; slot < LightProbeOcclusion::kSlotCount; ++slot)
        {
            const int channel = slots.m_OcclusionMaskChannel[slot];
            if (channel < 0 || channel > 3)
                continue;
            accumulated[channel] += weights[i] * slots.m_Occlusion[slot];
            seen[channel] = true;
        }
    }
    for (int channel = 0; channel < 4; ++channel)
        if (seen[channel])
            out[channel] = accumulated[channel];
}

float LightProbes::InterpolateLightOcclusion(const SceneLightingSnapshot& snapshot, const LightProbeSample& sample,
                                             int32_t lightIndex)
{
    const dynamic_array<LightProbeOcclusion>* occlusion = snapshot.bakedOcclusion;
    if (lightIndex < 0 || occlusion == nullptr || occlusion->empty())
        return 1.0f;
    int32_t probes[4];
    float weights[4];
    const int count = LightProbeSampleCorners(snapshot, sample, probes, weights);
    // Without this the empty sum would be 0, which reads as fully occluded.
    if (count == 0)
        return 1.0f;
    float result = 0.0f;
    for (int i = 0; i < count; ++i)
    {
        // Unlike in the mask blend, a corner without this light counts as unoccluded: weights 0.5
        // and 0.5 with a single value of 0.8 give 0.9.
        float value = 1.0f;
        if (probes[i] >= 0 && static_cast<size_t>(probes[i]) < occlusion->size())
        {
            const LightProbeOcclusion& slots = (*occlusion)[probes[i]];
            for (int slot = 0; slot < LightProbeOcclusion::kSlotCount; ++slot)
                if (slots.m_ProbeOcclusionLightIndex[slot] == lightIndex)
                {
                    value = slots.m_Occlusion[slot];
                    break;
                }
        }
        result += weights[i] * value;
    }
    return result;
}
