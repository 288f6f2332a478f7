// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Camera/CullResults.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Camera/Lighting/ShadowCasterCullingJobs.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Camera/SceneNodeCulling.h"
#include "Runtime/Camera/SharedRendererScene.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Graphics/LOD/LODManager.h"
#include "Runtime/Graphics/RendererUpdateManager.h"
#include "Runtime/Jobs/JobRange.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Jobs/ParallelFor.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Utilities/EngineCallbacks.h"

namespace
{
// CullScene sizes the run buffer with this same value that CullPart gives the loop. If the two
// differed, the loop could make more calls than the buffer has slots.
constexpr int kMinimumRenderersPerCullJob = 256;

// One scene part's loop: each call writes its survivors at its own first index and notes where and how many in
// `runs` (in the order the calls finish); the join sorts the runs and closes the gaps between them.
struct CullPartLoop
{
    const SceneCullingParameters* parameters;
    CullingVisibleList* output;
    int part;
    JobRange* runs;
    std::atomic<int> runCount;
};

// The slice is a window into the part's shared index list, starting at the call's first node
// index. A call for nodes 256 to 511 writes only entries 256 to 511, so calls running at once need
// no lock and a range can't outgrow its window.
void CullPartItems(void* userData, int64_t begin, int64_t end)
{
    CullPartLoop& loop = *static_cast<CullPartLoop*>(userData);
    const CullingRendererList& group = loop.parameters->renderers[loop.part];
    const int first = static_cast<int>(begin);
    CullingVisibleList slice{loop.output->indices + first, 0, static_cast<int32_t>(end - begin)};
    // Only this step is given the node range; the two after it get just the slice, so they can
    // only work on what was gathered here.
    GatherVisibleNodes(*loop.parameters, group.nodes, first, static_cast<int>(end), slice);
    CullNodesByPlanes(*loop.parameters, group.bounds, slice);
    CullNodesByLayerDistance(*loop.parameters, group.nodes, group.bounds, slice);
    // The atomic add hands each call its own slot. Relaxed order is enough, because the slots are
    // read only after the parallel loop has returned.
    JobRange& run = loop.runs[loop.runCount.fetch_add(1, std::memory_order_relaxed)];
    run.m_Start = begin;
    run.m_Count = slice.count;
}

void CullPart(SceneCullingParameters& parameters, int part, CullingVisibleList& output, JobRange* runs)
{
    CullPartLoop loop{&parameters, &output, part, runs, {0}};
    RunParallelFor(&CullPartItems, &loop, parameters.renderers[part].count, kMinimumRenderersPerCullJob);
    const int runCount = loop.runCount.load(std::memory_order_relaxed);
    // Calls finish in any order, so the runs are put back in node order before joining. Runs {0,
    // 100} and {256, 30} then become 130 indices in a row, and the order of the result doesn't
    // depend on job timing.
    std::sort(runs, runs + runCount, [](const JobRange& a, const JobRange& b) { return a.m_Start < b.m_Start; });
    JoinCullingJobRanges(output, runs, runCount);
}
} // namespace

// Planes past the tenth are dropped, which can only let more renderers through. The scene cull
// mask and layer mode are overwritten, so a caller that wants other values must set them after
// this call; the layer distances keep their values.
void SceneCullingParameters::SetCullingPlanes(const LODParameters& lod, uint32_t mask, const Plane* planes, int count)
{
    lodParameters = lod;
    cullingPlaneCount = std::min(count, kMaxCullingPlaneCount);
    for (int i = 0; i < cullingPlaneCount; ++i)
        cullingPlanes[i] = planes[i];
    cullingMask = mask;
    sceneCullMask = 0x8000000000000000ull;
    layerCullMode = kLayerCullNone;
}

// Group 0 is tested first, so ungrouped nodes are shown even when there are no LOD groups and the
// mask array is null.
bool IsNodeShownByLOD(const SceneCullingParameters& parameters, const RendererSceneNode& node)
{
    const uint32_t group = node.flags & kSceneNodeLODGroupIndexMask;
    if (group == 0)
        return true;
    // This must come before the mask lookup, since it keeps the index inside the array: with a
    // group count of 4, group 4 is hidden without reading its mask.
    if (node.lodManagerIndex != 0 || group >= static_cast<uint32_t>(parameters.lodGroupCount))
        return false;
    return (parameters.lodMasks[group] & node.lodMask) != 0;
}

// Applies the same guards as IsNodeShownByLOD, but a group out of range yields a fade of 0 here.
float GetNodeLODFade(const uint8_t* groupMasks, const float* groupFades, int groupCount, const RendererSceneNode& node)
{
    const uint32_t group = node.flags & kSceneNodeLODGroupIndexMask;
    if (group == 0 || node.lodManagerIndex != 0 || group >= static_cast<uint32_t>(groupCount))
        return 0.0f;
    return ComputeLODFade(node.lodMask, groupMasks[group], groupFades[group]);
}

CullResults::CullResults() : willRenderList(kMemTempJobAlloc), lodMasks(kMemTempJobAlloc), lodFades(kMemTempJobAlloc) {}

CullResults::~CullResults()
{
    // Culling jobs may still be using the lists and light data owned here, so the wait has to come
    // before anything is freed.
    SyncJobs();
    if (sharedScene != nullptr)
        sharedScene->Release();
    for (CullingVisibleList& list : visible)
        if (list.indices != nullptr)
            KORVA_FREE(kMemTempJobAlloc, list.indices);
}

void CullResults::SyncJobs()
{
    SyncFence(sceneCullingFence);
    // Tests the pointer directly, because going through GetShadowCasters would create the object
    // just to wait on it.
    if (shadowCasters != nullptr)
        shadowCasters->Sync();
}

ShadowCasterCullingResults& CullResults::GetShadowCasters()
{
    if (shadowCasters == nullptr)
        shadowCasters = std::make_unique<ShadowCasterCullingResults>();
    return *shadowCasters;
}

// The capacity must cover the part's full renderer count, not the expected survivors: jobs write
// at their node index before the gaps are closed. Old contents are lost, and a capacity of 0
// leaves a null list, which CullScene skips.
void CullResults::AllocateVisibleList(int part, int capacity)
{
    CullingVisibleList& list = visible[part];
    if (list.indices != nullptr)
        KORVA_FREE(kMemTempJobAlloc, list.indices);
    list.indices = capacity > 0 ? static_cast<int32_t*>(KORVA_MALLOC(kMemTempJobAlloc, sizeof(int32_t) * capacity)) : nullptr;
    list.count = 0;
    list.capacity = capacity;
}

// The result borrows its pointers from these results and their parameters, so it must not be used
// after a list is reallocated or the results are destroyed.
RenderNodeVisibleParts CullResults::GetVisibleParts() const
{
    RenderNodeVisibleParts parts;
    for (int part = 0; part < kCullingScenePartCount; ++part)
    {
        parts.nodes[part] = parameters.renderers[part].nodes;
        parts.indices[part] = visible[part].indices;
        parts.counts[part] = visible[part].count;
    }
    parts.lodMasks = parameters.lodMasks;
    parts.lodFades = parameters.lodFades;
    parts.lodGroupCount = parameters.lodGroupCount;
    return parts;
}

// Two lookups: the visible entry gives a node index, and that node gives the renderer. If entry 3
// holds 57, the result is node 57's renderer. Nothing is range checked, so the index must be below
// GetVisibleCount(part).
BaseRenderer* CullResults::GetVisibleRenderer(int part, int index) const
{
    return parameters.renderers[part].nodes[visible[part].indices[index]].renderer;
}

// A clip-space point is inside when x, y and z each lie between -w and w, so each plane is the w
// row plus or minus another row. For the identity matrix the left plane is (1, 0, 0, 1), meaning x
// + 1 >= 0. The near plane relies on depth running from -w, not from 0.
void ExtractProjectionPlanes(const Matrix4x4f& m, Plane outPlanes[6])
{
    // Rows of the matrix (column-major storage: row r is elements r, r + 4, r + 8, r + 12).
    auto row = [&](int r) { return Vector4f(m.m_Data[r], m.m_Data[r + 4], m.m_Data[r + 8], m.m_Data[r + 12]); };
    const Vector4f r0 = row(0), r1 = row(1), r2 = row(2), r3 = row(3);
    const Vector4f combos[6] = {
        Vector4f(r3.x + r0.x, r3.y + r0.y, r3.z + r0.z, r3.w + r0.w), // left
        Vector4f(r3.x - r0.x, r3.y - r0.y, r3.z - r0.z, r3.w - r0.w), // right
        Vector4f(r3.x + r1.x, r3.y + r1.y, r3.z + r1.z, r3.w + r1.w), // bottom
        Vector4f(r3.x - r1.x, r3.y - r1.y, r3.z - r1.z, r3.w - r1.w), // top
        Vector4f(r3.x + r2.x, r3.y + r2.y, r3.z + r2.z, r3.w + r2.w), // near
        Vector4f(r3.x - r2.x, r3.y - r2.y, r3.z - r2.z, r3.w - r2.w), // far
    };
    for (int i = 0; i < 6; ++i)
    {
        const Vector3f normal(combos[i].x, combos[i].y, combos[i].z);
        const float length = Magnitude(normal);
        // Scaling all four values by the normal's length makes plane distances true lengths: (2,
        // 0, 0, 4) becomes (1, 0, 0, 2). A zero normal gives an all-zero plane instead of a
        // division by zero.
        const float inverse = length > 0.0f ? 1.0f / length : 0.0f;
        outPlanes[i] = Plane(normal * inverse, combos[i].w * inverse);
    }
}

// The visible lists must be allocated beforehand, as a part with a null list is not culled.
void CullScene(SceneCullingParameters& parameters, CullResults& results)
{
    // One parallel-for per non-empty part, the parts one after another; an empty part runs nothing and its list
    // stays empty. The runs of the largest part fit every part's.
    int64_t maxRuns = 0;
    for (int part = 0; part < kCullingScenePartCount; ++part)
    {
        results.visible[part].count = 0;
        if (results.visible[part].indices != nullptr)
            maxRuns = std::max(maxRuns, GetParallelForMaxCalls(parameters.renderers[part].count, kMinimumRenderersPerCullJob));
    }
    if (maxRuns > 0)
    {
        auto* runs = static_cast<JobRange*>(KORVA_MALLOC(kMemTempJobAlloc, sizeof(JobRange) * maxRuns));
        // One buffer serves all parts because CullPart has joined its runs before the next part
        // starts.
        for (int part = 0; part < kCullingScenePartCount; ++part)
            if (parameters.renderers[part].count > 0 && results.visible[part].indices != nullptr)
                CullPart(parameters, part, results.visible[part], runs);
        KORVA_FREE(kMemTempJobAlloc, runs);
    }

    // The renderer scene listens here for its became-visible notifications.
    EngineCallbacks::Get().sceneCullingFinished.Invoke(results);
    // OnWillRenderObject and the per-type callback lists come with the renderers' visibility messages; callbacks
    // may have moved renderers, so bring them up to date once more.
    if (RendererUpdateManager* updates = GetRendererUpdateManagerPtr())
        updates->UpdateAll(GetRendererScene());
}

namespace
{
// Also the size of the result array, so GetOcclusionQueryPartCount must not return more than this.
constexpr int kOcclusionQueryMaxParts = 6;

struct OcclusionQueryJobData
{
    OcclusionQueryPartFunction query;
    void* userData;
    int partCount;
    uint8_t results[kOcclusionQueryMaxParts];
};

void OcclusionQueryPartJob(void* userData, unsigned part)
{
    auto& data = *static_cast<OcclusionQueryJobData*>(userData);
    const int result = data.query != nullptr ? data.query(static_cast<int>(part), data.partCount, data.userData) : 1;
    // Reduced to 0 or 1 before the narrowing to a byte; a failure code of 256 would otherwise be
    // stored as 0 and read as success. Each part writes only its own byte.
    data.results[part] = result != 0 ? 1 : 0;
}
} // namespace

int GetOcclusionQueryPartCount()
{
    // With 2 workers the query runs as one part, with 3 as six.
    return IsJobQueueCreated() && GetJobQueueWorkerCount() >= 3 ? kOcclusionQueryMaxParts : 1;
}

void RunOcclusionQuery(CullResults& results, OcclusionQueryPartFunction query, void* userData)
{
    if (results.occlusion == 0)
        return;
    OcclusionQueryJobData data{query, userData, GetOcclusionQueryPartCount(), {}};
    if (IsJobQueueCreated() && data.partCount > 1)
    {
        JobFence fence;
        ScheduleJobForEach(&fence, &OcclusionQueryPartJob, &data, data.partCount);
        // The jobs point at data on this stack frame, so the function can't leave before they
        // finish.
        SyncFence(fence);
    }
    else
        for (int part = 0; part < data.partCount; ++part)
            OcclusionQueryPartJob(&data, static_cast<unsigned>(part));
    // One failed part leaves the pass without usable visibility: it culls by planes.
    for (int part = 0; part < data.partCount; ++part)
        if (data.results[part] != 0)
            results.occlusion = 0;
}
