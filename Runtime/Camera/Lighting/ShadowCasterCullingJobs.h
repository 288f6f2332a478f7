// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The shadow caster culling of a camera: after its lights are culled, every active light that casts shadows gets
// its caster culling parameters (the camera's, with the light's caster planes) and one caster list per scene part,
// filled by parallel jobs over ranges of the scene's nodes (the plane kernel, then the light's own volume test).
// Scheduled on the main thread by the camera's culling; the lists belong to the culling results and are complete
// once `ShadowCasterCullingResults::Sync` returned.
#pragma once

#include <cstdint>
#include <vector>

#include "Runtime/Camera/Lighting/CameraShadowMapCache.h"
#include "Runtime/Camera/Lighting/ShadowCasterCulling.h"
#include "Runtime/Camera/Lighting/ShadowMapRendering.h"
#include "Runtime/Jobs/JobFence.h"

struct CameraCullingParameters;

// One shadow-casting light of a camera.
struct LightShadowCasters
{
    int32_t activeLightIndex = -1; // its record in the culling results' active lights
    SceneCullingParameters parameters;
    CullingVisibleList casters[kCullingScenePartCount]; // temporary job memory, freed by the owner
};

// The shadow half of one camera's culling results.
class ShadowCasterCullingResults
{
public:
    ShadowCasterCullingResults() = default;
    /// Waits for the jobs and frees the caster lists.
    ~ShadowCasterCullingResults();
    ShadowCasterCullingResults(const ShadowCasterCullingResults&) = delete;
    ShadowCasterCullingResults& operator=(const ShadowCasterCullingResults&) = delete;

    /// Waits for every caster culling job. Main thread.
    void Sync();
    /// Waits, frees the lists, releases the shadow maps and forgets the lights.
    void Clear();
    /// Gives every shadow map back to the temporary render-texture pool, each once; with shared maps only the
    /// eye's screen-space masks (CameraShadowMapCache::ReleaseEyeMasks). Main thread.
    void ReleaseShadowMaps();
    /// The cache the maps of this render go into: the shared one of a stereo render, else the results' own.
    CameraShadowMapCache& GetMaps() { return sharedMaps != nullptr ? *sharedMaps : maps; }
    const CameraShadowMapCache& GetMaps() const { return sharedMaps != nullptr ? *sharedMaps : maps; }
    /// The map rendered for the light in this camera render; null when none was.
    const CameraShadowMap* FindShadowMap(const SharedLightData* light) const;
    CameraShadowMap* FindShadowMap(const SharedLightData* light);
    /// The casters of active light `activeLightIndex`; null when it casts no shadows for this camera.
    const LightShadowCasters* FindLight(int activeLightIndex) const;

    ShadowCullingContext context;
    std::vector<LightShadowCasters> lights;
    std::vector<JobFence> fences; // one per light and scene part with nodes
    CameraShadowMapCache maps;    // rendered during the camera render, released when it ends
    // Set by a stereo render for both eyes' results (it outlives them, and clears it after the last eye); cleared
    // by Clear.
    CameraShadowMapCache* sharedMaps = nullptr;
};

/// True when the device has comparison-sampled depth render textures and shadow samplers.
bool DeviceSupportsShadows();
/// False unless the device supports shadows and the current quality level's shadows setting is not 0; then true
/// when the quality shadow distance is above 0 or `requireDistance` is false.
bool AreShadowsEnabled(bool requireDistance);
/// The distance up to which a camera with far plane `cameraFar` draws shadows: the smaller of it and the quality
/// level's shadow distance; 0 when shadows are off (or either value is not a positive finite number).
float GetCameraShadowDistance(float cameraFar);

/// Fills the results' shadow culling context from the camera's culling record and, for every active light whose
/// shadows are on and that is visible with shadows, marks its `shadowIndex` and schedules its caster culling jobs
/// (ranges of at least 4096 nodes, each part joined in range order). Nothing is scheduled when shadows are off or
/// the rendering path is 0. The lights' shared data must stay referenced by the active lights until Sync.
void ScheduleMainShadowCasterCulling(const CameraCullingParameters& camera, CullResults& results);
