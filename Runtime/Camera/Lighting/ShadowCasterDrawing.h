// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The drawing of a light's shadow casters into one pass of its shadow map (a cascade tile, a cube face or a spot
// view) as render jobs of the graphics device: the casters are gathered once per map into ranges (one per node with
// a shadow-caster pass) and entries (one per drawable material slot), each pass splits the ranges over scratch
// arguments of GfxDevice::ExecuteAsync, and each job sorts its share by a 64-bit key whose high bits hold what breaks
// a batch (two-sided casting, material, winding), then draws it through a DrawBatcher with the shadow-caster passes.
// Gathering and scheduling on the main thread; the jobs on the device's render-job thread, reading the shared draw
// set only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Camera/Lighting/ShadowMapSetup.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Utilities/DynamicArray.h"

class AABB;
class GfxDevice;
class Shader;
class SharedMaterialData;
struct RenderNode;
struct ShaderGlobalContext;

// One material slot of a caster that has a shadow-caster pass.
struct ShadowCasterEntry
{
    int32_t subMeshIndex;
    int32_t subShaderIndex;
    Shader* shader;
    const SharedMaterialData* material;
};

// One caster node: its entries are [firstCaster, endCaster) of the draw set's entries.
struct ShadowCasterRange
{
    const AABB* bounds;
    int32_t nodeIndex;    // in the caster queue
    uint32_t cascadeMask; // bit c: drawn into cascade c (1 when gathered)
    size_t firstCaster;
    size_t endCaster;
};

struct ShadowCasterSortItem
{
    uint64_t key;
    uint32_t rangeIndex;
    uint32_t casterIndex;
};

// Bits of a sort key that break a batch, and the reason a break is reported with.
inline constexpr int kShadowCasterKeyWindingBit = 39;
inline constexpr int kShadowCasterKeyMaterialShift = 40;
inline constexpr int kShadowCasterKeyTwoSidedBit = 63;
enum ShadowCasterBatchBreak : int
{
    kShadowCasterBatchJoins = 0,
    kShadowCasterBatchBreakState = 1,   // same key: bias kind, LOD fade or the node's own properties
    kShadowCasterBatchBreakWinding = 5, // only the mirrored-winding bit differs
    kShadowCasterBatchBreakTwoSided = 9,
    kShadowCasterBatchBreakMaterial = 10,
};

// Everything the caster jobs of one light's map read; filled on the main thread before the first pass.
struct ShadowCasterDrawSet
{
    ShadowCasterDrawSet(const RenderNode* casterNodes, int casterNodeCount)
        : nodes(casterNodes), nodeCount(casterNodeCount), ranges(kMemTempJobAlloc), casters(kMemTempJobAlloc)
    {
    }

    const RenderNode* nodes; // the light's caster queue
    int nodeCount;
    dynamic_array<ShadowCasterRange> ranges;
    dynamic_array<ShadowCasterEntry> casters;
    Matrix4x4f cameraWorldToClip = Matrix4x4f::identity; // the sort depth of casters that are not statically batched
    bool dynamicBatching = false;
    // Point lights: each face's culling matrix (projection x view); a job draws only the ranges inside its face.
    bool pointFaces = false;
    Matrix4x4f faceWorldToClip[kShadowCubeFaceCount];
};

/// Gathers the caster nodes' casters: per node whose transform can be drawn (finite and not flattened), one entry per
/// material slot with a shadow-caster pass (the submesh clamped to a static batch's last), and a range when the node
/// has any. Main thread.
void GatherShadowCasterRanges(ShadowCasterDrawSet& set);

/// The sort key of one caster (see ShadowCasterDrawing.cpp for its bit fields).
uint64_t MakeShadowCasterSortKey(const RenderNode& node, const AABB& bounds, const ShadowCasterEntry& caster,
                                 const Matrix4x4f& cameraWorldToClip);
/// Why the caster keyed `key` cannot join the batch of the caster keyed `previous` when their batch bits (39..63)
/// differ: two-sided casting, then the material, then the winding; kShadowCasterBatchJoins when they are equal.
int ShadowCasterKeyBreak(uint64_t previous, uint64_t key);

/// How many render jobs draw one pass of `rangeCount` ranges: the device's render jobs, at most one per 128 ranges
/// and at least one.
int ShadowCasterJobsPerPass(int rangeCount, int renderJobCount);
/// The first range of job `job` of `jobCount` over `rangeCount` ranges: each job takes rangeCount / jobCount
/// consecutive ranges and the last one also the remainder; `job` = jobCount gives the end.
int ShadowCasterJobFirstRange(int rangeCount, int jobCount, int job);

/// Draws the set's casters into the active pass `passIndex` (a cascade of a directional light, a face of a point
/// light, 0 for a spot light) through render jobs of `device`: the ranges are split over the jobs, each job gets a
/// copy of `context` without the stereo keywords, and only ranges whose cascade mask holds `cascadeBit` (0: every
/// range) are drawn. Returns the number of jobs run. Main thread; the jobs have finished when it returns.
int ExecuteShadowCasterJobs(GfxDevice& device, const ShadowCasterDrawSet& set, int passIndex, uint32_t cascadeBit,
                            const ShaderGlobalContext& context);
