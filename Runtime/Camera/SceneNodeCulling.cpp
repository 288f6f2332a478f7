// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Camera/SceneNodeCulling.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Jobs/JobRange.h"

namespace
{
// A box is outside a plane when n.c + d < -(|nx| ex + |ny| ey + |nz| ez); it passes when outside none.
template <int kGroups> bool NodeCullingBoxPassesPlanes(const CullingPlaneBlock& block, const AABB& box)
{
    // Clearing the sign bits gives the absolute normal components of four planes at once.
    const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    const __m128 cx = _mm_set1_ps(box.m_Center.x), cy = _mm_set1_ps(box.m_Center.y), cz = _mm_set1_ps(box.m_Center.z);
    const __m128 ex = _mm_set1_ps(box.m_Extent.x), ey = _mm_set1_ps(box.m_Extent.y), ez = _mm_set1_ps(box.m_Extent.z);
    for (int group = 0; group < kGroups; ++group)
    {
        const __m128 distance = _mm_add_ps(_mm_add_ps(_mm_mul_ps(block.nx[group], cx), _mm_mul_ps(block.ny[group], cy)),
                                           _mm_add_ps(_mm_mul_ps(block.nz[group], cz), block.d[group]));
        // The radius is how far the box reaches along each normal. With normal (1, 0, 0), d = 0
        // and extent x = 2, a centre at x = -3 gives -3 < -2 and is outside; x = -2 gives -2 < -2,
        // which is false, so a box that only touches the plane is kept.
        const __m128 radius = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_and_ps(block.nx[group], absMask), ex),
                                                    _mm_mul_ps(_mm_and_ps(block.ny[group], absMask), ey)),
                                         _mm_mul_ps(_mm_and_ps(block.nz[group], absMask), ez));
        // One set lane is enough to reject, so the repeated lanes of a short last group can't
        // change the answer. A NaN distance compares false and keeps the box.
        if (_mm_movemask_ps(_mm_cmplt_ps(distance, _mm_sub_ps(_mm_setzero_ps(), radius))) != 0)
            return false;
    }
    return true;
}

// Needs plane 5 filled whatever cullingPlaneCount says. A stored 0 is an ordinary plane constant
// here, unlike in the spherical test, where it means no limit. The layer is an unchecked index.
bool IsOutsidePlanarLayerDistance(int layer, const AABB& box, const SceneCullingParameters& parameters)
{
    // The stored entry is the constant of a plane facing like plane 5 (the far plane).
    return IsBoxOutsidePlane(Plane(parameters.cullingPlanes[5].normal, parameters.layerFarDistances[layer]), box);
}

// One range kernel per plane-group count and layer cull mode, so the inner loop carries no mode branch.
template <int kGroups, int kMode>
int CullNodeRangeKernel(int32_t* out, const CullingPlaneBlock& block, const SceneCullingParameters& parameters,
                        const RendererSceneNode* nodes, const AABB* bounds, int first, int end)
{
    int written = 0;
    for (int i = first; i < end; ++i)
    {
        const RendererSceneNode& node = nodes[i];
        // This test has to come first: it rejects layers outside 0..31 before the distance tests
        // index layerFarDistances with them.
        if (!IsNodeVisible(node, parameters))
            continue;
        if constexpr (kMode == kLayerCullPlanar)
        {
            if (IsOutsidePlanarLayerDistance(node.layer, bounds[i], parameters))
                continue;
        }
        else if constexpr (kMode == kLayerCullSpherical)
        {
            if (IsOutsideSphericalLayerDistance(node.layer, bounds[i].m_Center, parameters))
                continue;
        }
        // written never exceeds i - first, so end - first slots are enough; the stored values are
        // absolute node indices.
        if (NodeCullingBoxPassesPlanes<kGroups>(block, bounds[i]))
            out[written++] = i;
    }
    return written;
}

template <int kMode>
int CullNodeRangeForMode(int32_t* out, const CullingPlaneBlock& block, const SceneCullingParameters& parameters,
                         const RendererSceneNode* nodes, const AABB* bounds, int first, int end)
{
    switch (block.groupCount)
    {
    case 1:
        return CullNodeRangeKernel<1, kMode>(out, block, parameters, nodes, bounds, first, end);
    case 2:
        return CullNodeRangeKernel<2, kMode>(out, block, parameters, nodes, bounds, first, end);
    // A count of 0 would also land here and read unset lanes, so callers must reject an empty
    // plane set first.
    default:
        return CullNodeRangeKernel<3, kMode>(out, block, parameters, nodes, bounds, first, end);
    }
}

} // namespace

void BuildCullingPlaneBlock(const Plane* planes, int count, CullingPlaneBlock& block)
{
    count = std::min(count, 4 * kCullingPlaneBlockGroupCapacity);
    // Rounds up to whole groups: 6 planes give (6 + 3) / 4 = 2. A count of 0 or less skips the
    // loop and leaves the lanes unset, so readers must go by groupCount.
    block.groupCount = count > 0 ? (count + 3) / 4 : 0;
    for (int group = 0; group < block.groupCount; ++group)
    {
        // _mm_load_ps needs a 16-byte aligned address.
        alignas(16) float lanes[4][4];
        for (int lane = 0; lane < 4; ++lane)
        {
            // The clamp fills spare lanes with the last plane: for 6 planes, lanes 2 and 3 of
            // group 1 ask for 6 and 7 and both get plane 5.
            const Plane& plane = planes[std::min(group * 4 + lane, count - 1)];
            lanes[0][lane] = plane.normal.x;
            lanes[1][lane] = plane.normal.y;
            lanes[2][lane] = plane.normal.z;
            lanes[3][lane] = plane.distance;
        }
        block.nx[group] = _mm_load_ps(lanes[0]);
        block.ny[group] = _mm_load_ps(lanes[1]);
        block.nz[group] = _mm_load_ps(lanes[2]);
        block.d[group] = _mm_load_ps(lanes[3]);
    }
}

bool CullingPlaneBlockPassesBox(const CullingPlaneBlock& block, const AABB& box)
{
    switch (block.groupCount)
    {
    // Caught here because the default case would read unset lanes.
    case 0:
        return true;
    case 1:
        return NodeCullingBoxPassesPlanes<1>(block, box);
    case 2:
        return NodeCullingBoxPassesPlanes<2>(block, box);
    default:
        return NodeCullingBoxPassesPlanes<3>(block, box);
    }
}

// Scalar twin of the packed test. The strict comparison must stay the same in both, or a touching
// box would pass one and fail the other.
bool IsBoxOutsidePlane(const Plane& plane, const AABB& box)
{
    const Vector3f& n = plane.normal;
    const float radius = std::fabs(n.x) * box.m_Extent.x + std::fabs(n.y) * box.m_Extent.y + std::fabs(n.z) * box.m_Extent.z;
    return plane.GetDistanceToPoint(box.m_Center) < -radius;
}

bool IsNodeVisible(const RendererSceneNode& node, const SceneCullingParameters& parameters)
{
    // Layers outside 0..31 belong to no layer of the mask.
    if (static_cast<uint32_t>(node.layer) >= 32u || ((parameters.cullingMask >> node.layer) & 1u) == 0)
        return false;
    if ((node.sceneCullMask & parameters.sceneCullMask) == 0 || node.renderer == nullptr)
        return false;
    // A removal that waits for deferred changes leaves its node in the arrays; the flag hides it
    // until then.
    if ((node.flags & kSceneNodeRemovalPending) != 0)
        return false;
    // Index 0 means no LOD group and skips both LOD tests. lodTables takes precedence over
    // lodMasks: a lodMask of 2 passes an active mask of 3 (2 & 3 = 2) but not one of 4. With
    // neither table, a grouped node counts as visible.
    const uint32_t lodGroup = node.flags & kSceneNodeLODGroupIndexMask;
    if (lodGroup != 0 && parameters.lodTables != nullptr)
        return (node.lodMask & parameters.lodTables[node.lodManagerIndex].activeLODMasks[lodGroup]) != 0;
    // A camera's pass carries its LOD selection as the masks the LOD manager chose for it.
    if (lodGroup != 0 && parameters.lodMasks != nullptr)
        return IsNodeShownByLOD(parameters, node);
    return true;
}

// Measures to the box centre alone: with a distance of 50, a centre 60 away gives 3600 > 2500 and
// is culled even if the box reaches nearer. Comparing squares avoids a square root.
bool IsOutsideSphericalLayerDistance(int layer, const Vector3f& center, const SceneCullingParameters& parameters)
{
    const float distance = parameters.layerFarDistances[layer];
    return distance != 0.0f && SqrMagnitude(center - parameters.position) > distance * distance;
}

// Run-time counterpart of the mode branches in CullNodeRangeKernel, for callers that filter a
// list. An unknown mode keeps the node.
bool IsWithinLayerCullDistance(const RendererSceneNode& node, const AABB& bounds, const SceneCullingParameters& parameters)
{
    if (parameters.layerCullMode == kLayerCullSpherical)
        return !IsOutsideSphericalLayerDistance(node.layer, bounds.m_Center, parameters);
    if (parameters.layerCullMode == kLayerCullPlanar)
        return !IsOutsidePlanarLayerDistance(node.layer, bounds, parameters);
    return true;
}

void GatherVisibleNodes(const SceneCullingParameters& parameters, const RendererSceneNode* nodes, int first, int end,
                        CullingVisibleList& output)
{
    int written = 0;
    // The shadow mode sits in the top two flag bits, so one unsigned comparison tests it whatever
    // the lower bits hold: 0xBFFFFFFF is still mode 2 and passes, 0xC0000000 is mode 3 and fails.
    for (int i = first; i < end; ++i)
        if (nodes[i].flags < kSceneNodeShadowsOnlyFlags && IsNodeVisible(nodes[i], parameters))
            output.indices[written++] = i;
    output.count = written;
}

void CullNodesByPlanes(const SceneCullingParameters& parameters, const AABB* bounds, CullingVisibleList& list)
{
    // A plane count out of range leaves the list whole.
    if (parameters.cullingPlaneCount <= 0 || parameters.cullingPlaneCount > kMaxCullingPlaneCount)
        return;
    CullingPlaneBlock block;
    BuildCullingPlaneBlock(parameters.cullingPlanes, parameters.cullingPlaneCount, block);
    KeepListedNodes(list, [&](int32_t index) { return CullingPlaneBlockPassesBox(block, bounds[index]); });
}

void CullNodesByLayerDistance(const SceneCullingParameters& parameters, const RendererSceneNode* nodes, const AABB* bounds,
                              CullingVisibleList& list)
{
    // No layer check happens here, so the list should come from a step that already applied
    // IsNodeVisible.
    KeepListedNodes(list, [&](int32_t index) { return IsWithinLayerCullDistance(nodes[index], bounds[index], parameters); });
}

void FilterVisibleNodes(const SceneCullingParameters& parameters, const RendererSceneNode* nodes, const AABB* bounds,
                        CullingVisibleList& list)
{
    KeepListedNodes(list,
                    [&](int32_t index) {
                        return IsNodeVisible(nodes[index], parameters) &&
                               IsWithinLayerCullDistance(nodes[index], bounds[index], parameters);
                    });
}

void FilterNodesForCamera(const SceneCullingParameters& parameters, const RendererSceneNode* nodes, const AABB* bounds,
                          CullingVisibleList& list)
{
    KeepListedNodes(list,
                    [&](int32_t index)
                    {
                        return nodes[index].flags < kSceneNodeShadowsOnlyFlags && IsNodeVisible(nodes[index], parameters) &&
                               IsWithinLayerCullDistance(nodes[index], bounds[index], parameters);
                    });
}

void SplitNodesByOcclusionIndex(const RendererSceneNode* nodes, CullingVisibleList& list, CullingVisibleList& rejected)
{
    KeepListedNodes(list,
                    [&](int32_t index)
                    {
                        if (nodes[index].staticIndex >= 0)
                            return true;
                        // Appends after what rejected already holds, so the caller sets its count
                        // beforehand. It must be a different list, since this one is being
                        // compacted.
                        rejected.indices[rejected.count++] = index;
                        return false;
                    });
}

void ComputeNodeListBounds(const AABB* bounds, const CullingVisibleList& list, Vector3f* outMin, Vector3f* outMax)
{
    // Starting inverted lets the first box replace both corners without a special case.
    constexpr float kInfinity = std::numeric_limits<float>::infinity();
    Vector3f low(kInfinity, kInfinity, kInfinity);
    Vector3f high(-kInfinity, -kInfinity, -kInfinity);
    for (int i = 0; i < list.count; ++i)
    {
        const AABB& box = bounds[list.indices[i]];
        low = Min(low, box.m_Center - box.m_Extent);
        high = Max(high, box.m_Center + box.m_Extent);
    }
    *outMin = low;
    *outMax = high;
}

void CullNodeRangeByPlanes(CullingVisibleList& output, const SceneCullingParameters& parameters, const RendererSceneNode* nodes,
                           const AABB* bounds, int first, int end)
{
    // Also keeps a group count of 0 out of CullNodeRangeForMode. The output count isn't cleared,
    // so the caller must set it beforehand.
    if (parameters.cullingPlaneCount <= 0 || parameters.cullingPlaneCount > kMaxCullingPlaneCount)
        return;
    CullingPlaneBlock block;
    BuildCullingPlaneBlock(parameters.cullingPlanes, parameters.cullingPlaneCount, block);
    switch (parameters.layerCullMode)
    {
    case kLayerCullNone:
        output.count = CullNodeRangeForMode<kLayerCullNone>(output.indices, block, parameters, nodes, bounds, first, end);
        break;
    case kLayerCullPlanar:
        output.count = CullNodeRangeForMode<kLayerCullPlanar>(output.indices, block, parameters, nodes, bounds, first, end);
        break;
    case kLayerCullSpherical:
        output.count = CullNodeRangeForMode<kLayerCullSpherical>(output.indices, block, parameters, nodes, bounds, first, end);
        break;
    default:
        break;
    }
}

void JoinCullingJobRanges(CullingVisibleList& list, const JobRange* ranges, int rangeCount)
{
    int total = 0;
    for (int r = 0; r < rangeCount; ++r)
    {
        const JobRange& range = ranges[r];
        // Ranges must come in ascending start order with no more survivors than slots; then total
        // never passes m_Start and no unread survivor is overwritten. Starts 0, 100, 200 with
        // counts 40, 10, 5 move 100 to 40 and 200 to 50, for a total of 55. Source and target can
        // overlap, hence memmove.
        if (total != static_cast<int>(range.m_Start) && range.m_Count > 0)
            std::memmove(list.indices + total, list.indices + range.m_Start, sizeof(int32_t) * range.m_Count);
        total += static_cast<int>(range.m_Count);
    }
    list.count = total;
}
