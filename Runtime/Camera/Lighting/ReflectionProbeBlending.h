// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Choosing the reflection probes of one renderer: the per-camera list of candidate probes, every object's list of
// the probes whose boxes it overlaps (or its anchor's probe), the order of the candidates and the blend of the
// first two into the renderer's ReflectionBlendData. Pure functions over per-camera data; any thread.
#pragma once

#include <cstdint>

#include "Runtime/Camera/Lighting/ReflectionProbes.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Utilities/DynamicArray.h"

struct Plane;
struct RenderNode;

/// One candidate probe of a camera: its table record and box, its table index, and whether the box passed the
/// camera's frustum test (invisible candidates stay listed and can still light objects inside their box).
struct VisibleProbeRecord
{
    ProbeRecord record;
    AABB box;
    int64_t tableIndex;
    bool visible;
};

struct ReflectionProbeCandidate
{
    uint64_t index; // into the camera's VisibleProbeRecord list
    float weight;   // overlap volume with the object's bounds
    int32_t importance;
};

/// Per object, the probes (indices into the visible list) that may light it: object i's entries are
/// indices[offsets[i]] .. indices[offsets[i + 1]].
struct ObjectReflectionProbeLists
{
    dynamic_array<int32_t> indices;
    dynamic_array<int32_t> offsets;
};

/// The frustum test of one probe: the planes re-expressed in the frame of the probe's transform, the box tested
/// as a box rotated with the probe about its position. True when no plane has the whole box behind it.
bool IsReflectionProbeBoxVisible(const Plane* planes, int planeCount, const ProbeRecord& record, const AABB& box);
/// A camera's candidate probes: every table entry whose scene value shares a bit with `sceneMask`, in table order,
/// with the result of the frustum test (probes outside the frustum stay listed, marked invisible). Reads the
/// table under its mutex.
void GatherVisibleReflectionProbes(ReflectionProbes& table, const Plane* planes, int planeCount, uint64_t sceneMask,
                                   dynamic_array<VisibleProbeRecord>& out);

/// -1 when the boxes do not overlap (touching counts as overlapping), else the overlap's volume, at least 0.00001.
float ProbeIntersectionVolume(const AABB& a, const AABB& b);
/// The weight of the first probe; a missing second candidate has importance -1 and weight 0.
float ProbeBlendFactor(int32_t firstImportance, const AABB& firstBox, int32_t secondImportance, const AABB& secondBox,
                       const AABB& nodeBounds, int32_t mode, float firstWeight, float secondWeight);

/// Higher importance first; then the higher weight when the weights differ by more than the threshold
/// (squared difference above 0.00001); then the probe whose box centre is nearer `objectCenter`.
bool ReflectionProbeCandidateLess(const Vector3f& objectCenter, const VisibleProbeRecord* probes,
                                  const ReflectionProbeCandidate& a, const ReflectionProbeCandidate& b);
void SortReflectionProbeCandidates(ReflectionProbeCandidate* first, ReflectionProbeCandidate* last, const Vector3f& objectCenter,
                                   const VisibleProbeRecord* probes);

/// Every object's probe list: nothing for objects without probe usage; the anchor's probe alone when a visible
/// record carries the object's anchor probe index; otherwise every record whose box overlaps the object's probe
/// bounds, in list order.
void BuildObjectReflectionProbeLists(const RenderNode* nodes, int nodeCount, const VisibleProbeRecord* probes, int probeCount,
                                     ObjectReflectionProbeLists& out);

/// The blend of up to two probes of `list` for `node` (usage 0: the default data; see the blending rules).
void ComputeReflectionProbeBlend(const ReflectionBlendData& defaultData, const VisibleProbeRecord* probes, const RenderNode& node,
                                 const int32_t* list, int count, ReflectionBlendData& out);
/// The renderer's reflection input from the object lists.
void GetRendererReflectionBlend(const ReflectionBlendData& defaultData, const VisibleProbeRecord* probes,
                                const ObjectReflectionProbeLists& lists, const RenderNode& node, int nodeIndex,
                                ReflectionBlendData& out);
