// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Camera/CullResults.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Camera/SharedRendererScene.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Graphics/LOD/LODManager.h"
#include "Runtime/Graphics/RendererUpdateManager.h"
#include "Runtime/Jobs/JobRange.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Utilities/EngineCallbacks.h"

namespace
{
constexpr int kMinimumRenderersPerCullJob = 256;

// One range of one part: the job tests its renderers and writes the visible indices at its own start.
struct CullRange
{
    int part;
    int start;
    int count;
    int written;
};

struct CullJobData
{
    const SceneCullingParameters* parameters;
    CullResults* results;
    dynamic_array<CullRange> ranges{kMemTempJobAlloc};
};

bool IsVisible(const SceneCullingParameters& p, const RendererSceneNode& node, const AABB& bounds)
{
    if (node.renderer == nullptr || node.layer < 0 || node.layer >= 32)
        return false;
    if (((p.cullingMask >> node.layer) & 1u) == 0 || (node.sceneCullMask & p.sceneCullMask) == 0)
        return false;
    if (!IntersectAABBFrustum(bounds, p.cullingPlanes, p.cullingPlaneCount) || !IsNodeShownByLOD(p, node))
        return false;
    const float layerFar = p.layerFarDistances[node.layer];
    if (p.layerCullMode == kLayerCullPlanar)
    {
        // The layer's far plane faces back toward the camera: normal -forward, distance layerFar.
        const Vector3f forward = -p.cullingPlanes[5].normal;
        const float radius = std::fabs(forward.x) * bounds.m_Extent.x + std::fabs(forward.y) * bounds.m_Extent.y +
                             std::fabs(forward.z) * bounds.m_Extent.z;
        if (-Dot(forward, bounds.m_Center) + layerFar < -radius)
            return false;
    }
    else if (p.layerCullMode == kLayerCullSpherical && layerFar > 0.0f)
    {
        const Vector3f offset = bounds.m_Center - p.position;
        if (Magnitude(offset) - Magnitude(bounds.m_Extent) > layerFar)
            return false;
    }
    return true;
}

void CullRangeJob(void* userData, unsigned index)
{
    CullJobData& data = *static_cast<CullJobData*>(userData);
    CullRange& range = data.ranges[index];
    const CullingRendererList& list = data.parameters->renderers[range.part];
    int32_t* out = data.results->visible[range.part].indices + range.start;
    int written = 0;
    for (int i = range.start; i < range.start + range.count; ++i)
        if (IsVisible(*data.parameters, list.nodes[i], list.bounds[i]))
            out[written++] = i;
    range.written = written;
}

// The ranges of each part wrote at their own starts: move them down into one run per part.
void CombineCullRanges(void* userData)
{
    CullJobData& data = *static_cast<CullJobData*>(userData);
    int counts[kCullingScenePartCount] = {};
    for (const CullRange& range : data.ranges)
    {
        int32_t* indices = data.results->visible[range.part].indices;
        if (counts[range.part] != range.start && range.written > 0)
            std::memmove(indices + counts[range.part], indices + range.start, sizeof(int32_t) * range.written);
        counts[range.part] += range.written;
    }
    for (int part = 0; part < kCullingScenePartCount; ++part)
        data.results->visible[part].count = counts[part];
}
} // namespace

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

bool IsNodeShownByLOD(const SceneCullingParameters& parameters, const RendererSceneNode& node)
{
    const uint32_t group = node.flags & kSceneNodeLODGroupIndexMask;
    if (group == 0)
        return true;
    if (node.lodManagerIndex != 0 || group >= static_cast<uint32_t>(parameters.lodGroupCount))
        return false;
    return (parameters.lodMasks[group] & node.lodMask) != 0;
}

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
}

void CullResults::AllocateVisibleList(int part, int capacity)
{
    CullingVisibleList& list = visible[part];
    if (list.indices != nullptr)
        KORVA_FREE(kMemTempJobAlloc, list.indices);
    list.indices = capacity > 0 ? static_cast<int32_t*>(KORVA_MALLOC(kMemTempJobAlloc, sizeof(int32_t) * capacity)) : nullptr;
    list.count = 0;
    list.capacity = capacity;
}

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

BaseRenderer* CullResults::GetVisibleRenderer(int part, int index) const
{
    return parameters.renderers[part].nodes[visible[part].indices[index]].renderer;
}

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
        const float inverse = length > 0.0f ? 1.0f / length : 0.0f;
        outPlanes[i] = Plane(normal * inverse, combos[i].w * inverse);
    }
}

void CullScene(SceneCullingParameters& parameters, CullResults& results)
{
    auto* data = KORVA_NEW(CullJobData, kMemTempJobAlloc)();
    data->parameters = &parameters;
    data->results = &results;
    for (int part = 0; part < kCullingScenePartCount; ++part)
    {
        const int count = parameters.renderers[part].count;
        if (count == 0 || results.visible[part].indices == nullptr)
            continue;
        JobRange ranges[16];
        const int rangeCount = BuildJobRanges(ranges, count, kMinimumRenderersPerCullJob);
        for (int r = 0; r < rangeCount; ++r)
            data->ranges.push_back({part, static_cast<int>(ranges[r].m_Start), static_cast<int>(ranges[r].m_Count), 0});
    }
    if (!data->ranges.empty())
    {
        if (IsJobQueueCreated())
        {
            ScheduleJobForEach(&results.sceneCullingFence, &CullRangeJob, data, static_cast<int>(data->ranges.size()),
                               &CombineCullRanges);
            SyncFence(results.sceneCullingFence);
        }
        else
        {
            for (size_t r = 0; r < data->ranges.size(); ++r)
                CullRangeJob(data, static_cast<unsigned>(r));
            CombineCullRanges(data);
        }
    }
    KORVA_DELETE(data, kMemTempJobAlloc);

    // The renderer scene listens here for its became-visible notifications.
    EngineCallbacks::Get().sceneCullingFinished.Invoke(results);
    // OnWillRenderObject and the per-type callback lists come with the renderers' visibility messages; callbacks
    // may have moved renderers, so bring them up to date once more.
    if (RendererUpdateManager* updates = GetRendererUpdateManagerPtr())
        updates->UpdateAll(GetRendererScene());
}
