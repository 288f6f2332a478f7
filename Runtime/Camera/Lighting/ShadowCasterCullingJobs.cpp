// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Camera/Lighting/ShadowCasterCullingJobs.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Camera/CameraCullingParameters.h"
#include "Runtime/Camera/Lighting/ShadowCullingSetup.h"
#include "Runtime/Camera/Lighting/SharedLightData.h"
#include "Runtime/Camera/SceneNodeCulling.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Textures/RenderBufferManager.h"
#include "Runtime/Jobs/JobRange.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Settings/QualitySettings.h"

namespace
{
// Builds the caster lists for each light that throws shadows for a camera, and owns those lists,
// their fences and the shadow maps until they are cleared. Scheduling clears the previous results,
// records the lights, and only then starts jobs for each light and scene part that has nodes. The
// range jobs of a part write to separate slices of one index buffer; the combine step joins the
// slices and frees the job record. Without a job queue the same steps run in place.
constexpr int kMinimumNodesPerCasterJob = 4096;
constexpr int kMaxCasterJobRanges = 16;

// One light's culling of one scene part: each range writes its casters at its own start, the combine step joins them.
struct ShadowCasterPartJobData
{
    // The pointers are borrowed from the culling results and the light's shared data, so neither
    // may move or go away while jobs run.
    const LightShadowCasters* light;
    const ShadowCullingContext* context;
    const SharedLightData* lightData;
    bool defaultExcludeLightmapped;
    CullingRendererList part;
    CullingVisibleList* output;
    // Holds the node counts to cull at first; each job then overwrites its own count with the
    // number of casters kept.
    JobRange ranges[kMaxCasterJobRanges];
    int rangeCount;
};

void ShadowCasterPartRangeJob(void* userData, unsigned index)
{
    auto& data = *static_cast<ShadowCasterPartJobData*>(userData);
    JobRange& range = data.ranges[index];
    const int first = static_cast<int>(range.m_Start);
    // A range cannot keep more casters than it has nodes, so its slice never runs into the next
    // one and the jobs need no lock.
    CullingVisibleList slice{data.output->indices + first, 0, static_cast<int32_t>(range.m_Count)};
    CullShadowCasterRange(slice, data.light->parameters, *data.context, *data.lightData, data.defaultExcludeLightmapped,
                          data.part.nodes, data.part.bounds, first, first + static_cast<int>(range.m_Count));
    // Tells the combine step how much of the slice is filled. A range of 4096 nodes starting at
    // 4096 that keeps 10 has written entries 4096 to 4105 and leaves 10 here.
    range.m_Count = static_cast<unsigned>(slice.count);
}

void CombineShadowCasterPartRanges(void* userData)
{
    auto* data = static_cast<ShadowCasterPartJobData*>(userData);
    JoinCullingJobRanges(*data->output, data->ranges, data->rangeCount);
    // The record ends here, so whoever scheduled or ran the ranges must not use it afterwards.
    KORVA_DELETE(data, kMemTempJobAlloc);
}

bool CastsShadowsForCamera(const ActiveLight& light)
{
    return light.lightData != nullptr && light.lightData->settings.m_Shadows.m_Type != kShadowsNone &&
           light.visibleWithShadows != 0;
}
} // namespace

ShadowCasterCullingResults::~ShadowCasterCullingResults()
{
    Clear();
}

void ShadowCasterCullingResults::Sync()
{
    if (!fences.empty())
        SyncFences(fences.data(), static_cast<int>(fences.size()));
    fences.clear();
}

void ShadowCasterCullingResults::Clear()
{
    // The jobs write into the lists and read the lights, so they must finish before anything is
    // freed.
    Sync();
    // Runs while `sharedMaps` is still set, because the release needs it to reach the eye masks.
    ReleaseShadowMaps();
    sharedMaps = nullptr;
    for (LightShadowCasters& light : lights)
        for (CullingVisibleList& list : light.casters)
            if (list.indices != nullptr)
                KORVA_FREE(kMemTempJobAlloc, list.indices);
    lights.clear();
}

void ShadowCasterCullingResults::ReleaseShadowMaps()
{
    // The results' own cache is emptied in either case; a shared cache keeps its maps for the
    // other eye.
    if (sharedMaps != nullptr)
        sharedMaps->ReleaseEyeMasks();
    maps.Clear();
}

const CameraShadowMap* ShadowCasterCullingResults::FindShadowMap(const SharedLightData* light) const
{
    // The entry must be this record's: two records under one ID (unowned light data) never share a map.
    const CameraShadowMap* map = light != nullptr ? GetMaps().Find(light->ownerID) : nullptr;
    return map != nullptr && map->light == light ? map : nullptr;
}

CameraShadowMap* ShadowCasterCullingResults::FindShadowMap(const SharedLightData* light)
{
    // The object is not const here, so taking off the const that the shared lookup added is
    // allowed.
    return const_cast<CameraShadowMap*>(static_cast<const ShadowCasterCullingResults&>(*this).FindShadowMap(light));
}

const LightShadowCasters* ShadowCasterCullingResults::FindLight(int activeLightIndex) const
{
    // Searches by the index into the active lights, which differs from the position in `lights` as
    // soon as one active light casts no shadows.
    for (const LightShadowCasters& light : lights)
        if (light.activeLightIndex == activeLightIndex)
            return &light;
    return nullptr;
}

bool DeviceSupportsShadows()
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    return caps.hasShadowSamplers[0] != 0 && caps.hasNativeDepthTexture != 0 && caps.hasNativeShadowMap != 0;
}

bool AreShadowsEnabled(bool requireDistance)
{
    const QualitySettings* quality = GetQualitySettingsPtr();
    // The order matters: the pointer and the level list are checked before the current level is
    // read.
    if (!DeviceSupportsShadows() || quality == nullptr || quality->GetLevels().empty() || quality->GetCurrent().shadows == 0)
        return false;
    return quality->GetShadowDistance() > 0.0f || !requireDistance;
}

float GetCameraShadowDistance(float cameraFar)
{
    if (!AreShadowsEnabled(true))
        return 0.0f;
    // The settings pointer is not null here, since the check above fails without settings. A far
    // plane of 1000 with a shadow distance of 150 gives 150; a far plane of 30 gives 30.
    const float distance = std::min(cameraFar, GetQualitySettingsPtr()->GetShadowDistance());
    return std::isfinite(distance) && distance > 0.0f ? distance : 0.0f;
}

void ScheduleMainShadowCasterCulling(const CameraCullingParameters& camera, CullResults& results)
{
    ShadowCasterCullingResults& shadows = results.GetShadowCasters();
    // Comes before the early return, so a camera without shadows does not keep casters from its
    // last culling.
    shadows.Clear();
    const SceneCullingParameters& parameters = results.parameters;
    const float distance = GetCameraShadowDistance(camera.farClip);
    if (distance <= 0.0f || parameters.renderingPath == 0)
        return;
    const QualitySettings& quality = *GetQualitySettingsPtr();
    SetupShadowCullingContext(camera, quality.GetCurrent().shadowProjection, distance, shadows.context);
    // Lightmapped renderers cast no realtime shadow of a light whose shadows the shadow mask already holds.
    const bool defaultExcludeLightmapped = quality.GetCurrent().shadowmaskMode == 0;
    Matrix4x4f clipToWorld;
    // Inverted once, then used for the caster planes of every light.
    Matrix4x4f::InvertFull(parameters.cullingMatrix, clipToWorld);

    dynamic_array<ActiveLight>& active = results.activeLights.lights;
    for (size_t i = 0; i < active.size(); ++i)
        if (CastsShadowsForCamera(active[i]))
        {
            // Links the active light to its record, as the record's `activeLightIndex` links back.
            // All records are added in this loop, because adding one later could move those the
            // jobs point to.
            active[i].shadowIndex = static_cast<int32_t>(shadows.lights.size());
            shadows.lights.emplace_back().activeLightIndex = static_cast<int32_t>(i);
        }
    // The records and fences are in place before any job reads or completes them.
    shadows.fences.reserve(shadows.lights.size() * kCullingScenePartCount);
    for (LightShadowCasters& light : shadows.lights)
    {
        const SharedLightData& data = *active[static_cast<size_t>(light.activeLightIndex)].lightData;
        // Must be complete before this light's jobs start, since they read the parameters through
        // the light record.
        SetupLightShadowCullingParameters(parameters, clipToWorld, shadows.context, data, light.parameters);
        for (int part = 0; part < kCullingScenePartCount; ++part)
        {
            const CullingRendererList& group = parameters.renderers[part];
            CullingVisibleList& list = light.casters[part];
            if (group.count == 0)
                continue;
            // Room for every node of the part, the most that culling can keep.
            list.indices = static_cast<int32_t*>(KORVA_MALLOC(kMemTempJobAlloc, sizeof(int32_t) * group.count));
            list.capacity = group.count;
            auto* job = KORVA_NEW(ShadowCasterPartJobData, kMemTempJobAlloc)();
            job->light = &light;
            job->context = &shadows.context;
            job->lightData = &data;
            job->defaultExcludeLightmapped = defaultExcludeLightmapped;
            job->part = group;
            job->output = &list;
            job->rangeCount = BuildJobRanges(job->ranges, group.count, kMinimumNodesPerCasterJob);
            // The reserve covers every light and part, so adding a fence does not move the earlier
            // ones, whose addresses the scheduler was given.
            if (IsJobQueueCreated())
                ScheduleJobForEach(&shadows.fences.emplace_back(), &ShadowCasterPartRangeJob, job, job->rangeCount,
                                   &CombineShadowCasterPartRanges);
            else
            {
                for (int r = 0; r < job->rangeCount; ++r)
                    ShadowCasterPartRangeJob(job, static_cast<unsigned>(r));
                // Runs last, as after the jobs, because it reads the counts they wrote and deletes
                // the record.
                CombineShadowCasterPartRanges(job);
            }
        }
    }
}
