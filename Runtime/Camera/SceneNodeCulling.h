// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The scene node culling kernels: stateless tests that decide which renderer scene nodes survive a culling pass
// (a camera, a light's shadow casters). Each reads one node range or one index list and writes the surviving
// indices into a `CullingVisibleList`, keeping the input order; filters compact a list in place and never allocate.
// The caller gives storage for at least as many indices as the range or list holds. Any thread: the kernels only
// read the nodes, bounds and parameters, which the renderer scene keeps unchanged while culling jobs run.
#pragma once

#include <xmmintrin.h>

#include <cstdint>

#include "Runtime/Camera/CullResults.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Geometry/Plane.h"

struct JobRange;
struct RendererSceneNode;

// Flags at or above this value carry shadow-casting mode 3: drawn into shadow maps, never seen by cameras.
inline constexpr uint32_t kSceneNodeShadowsOnlyFlags = 0xC0000000u;

// Planes in groups of four, each group as four lanes of nx, ny, nz and d, so one box meets four planes in one set
// of vector operations. Missing lanes of the last group repeat its last plane, which changes no result.
inline constexpr int kCullingPlaneBlockGroupCapacity = 3;
struct CullingPlaneBlock
{
    __m128 nx[kCullingPlaneBlockGroupCapacity];
    __m128 ny[kCullingPlaneBlockGroupCapacity];
    __m128 nz[kCullingPlaneBlockGroupCapacity];
    __m128 d[kCullingPlaneBlockGroupCapacity];
    int groupCount = 0;
};

/// Packs 1..12 planes (more are ignored, none gives an empty block that passes every box).
void BuildCullingPlaneBlock(const Plane* planes, int count, CullingPlaneBlock& block);
/// Whether the box is outside none of the block's planes.
bool CullingPlaneBlockPassesBox(const CullingPlaneBlock& block, const AABB& box);
/// The box rule of every plane test: outside when n.c + d < -(|nx| ex + |ny| ey + |nz| ez).
bool IsBoxOutsidePlane(const Plane& plane, const AABB& box);

/// Compacts the list in place, keeping the indices `keep` accepts in their order.
template <typename Keep> void KeepListedNodes(CullingVisibleList& list, Keep keep)
{
    int written = 0;
    for (int i = 0; i < list.count; ++i)
        if (keep(list.indices[i]))
            list.indices[written++] = list.indices[i];
    list.count = written;
}

/// Layer mask, scene mask, renderer present, not disabled and, for a node of a LOD group, an active LOD level.
bool IsNodeVisible(const RendererSceneNode& node, const SceneCullingParameters& parameters);
/// The layer cull distance test of the parameters' mode (0 none, 1 planar against plane 5, 2 spherical).
bool IsWithinLayerCullDistance(const RendererSceneNode& node, const AABB& bounds, const SceneCullingParameters& parameters);
/// True (culled) when the layer's distance is not 0 and the centre lies farther than it from the reference position.
bool IsOutsideSphericalLayerDistance(int layer, const Vector3f& center, const SceneCullingParameters& parameters);

/// Indices in [first, end) that are visible and not shadows-only, written from position 0.
void GatherVisibleNodes(const SceneCullingParameters& parameters, const RendererSceneNode* nodes, int first, int end,
                        CullingVisibleList& output);
/// Keeps the listed nodes whose boxes are outside none of the culling planes.
void CullNodesByPlanes(const SceneCullingParameters& parameters, const AABB* bounds, CullingVisibleList& list);
/// Keeps the listed nodes within their layer's cull distance.
void CullNodesByLayerDistance(const SceneCullingParameters& parameters, const RendererSceneNode* nodes, const AABB* bounds,
                              CullingVisibleList& list);
/// Keeps the listed nodes that are visible and within their layer distance.
void FilterVisibleNodes(const SceneCullingParameters& parameters, const RendererSceneNode* nodes, const AABB* bounds,
                        CullingVisibleList& list);
/// FilterVisibleNodes that also drops shadows-only nodes.
void FilterNodesForCamera(const SceneCullingParameters& parameters, const RendererSceneNode* nodes, const AABB* bounds,
                          CullingVisibleList& list);
/// Keeps the nodes known to the occlusion data (a static index) in `list`; appends the others, in order, to
/// `rejected` (which has room for them).
void SplitNodesByOcclusionIndex(const RendererSceneNode* nodes, CullingVisibleList& list, CullingVisibleList& rejected);
/// The box around the listed bounds; an empty list gives min +inf and max -inf.
void ComputeNodeListBounds(const AABB* bounds, const CullingVisibleList& list, Vector3f* outMin, Vector3f* outMax);
/// Visible (shadows-only included), within the layer distance and inside 1..12 planes, written from position 0.
/// A plane count outside 1..12 or an unknown layer cull mode leaves `output` as given.
void CullNodeRangeByPlanes(CullingVisibleList& output, const SceneCullingParameters& parameters, const RendererSceneNode* nodes,
                           const AABB* bounds, int first, int end);
/// The combine step of a culling job fan-out: each range wrote its survivors at its own start and left their count
/// in the range; moves them together in range order and sets the list's count to the total.
void JoinCullingJobRanges(CullingVisibleList& list, const JobRange* ranges, int rangeCount);
