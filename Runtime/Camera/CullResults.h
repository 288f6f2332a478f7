// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// What culling makes of a camera: the indices of the renderer scene's renderers the camera can see, per scene part
// (0 static, 1 dynamic, 2 intermediate renderers, 3 the camera's own list, 4 a custom provider's), with the
// parameters they were culled with. Filled on the main thread by Camera::Cull; the frustum tests run as jobs over
// ranges of each part. Lights, reflection probes, occlusion and LOD state join the results with their subsystems.
#pragma once

#include <cstdint>
#include <memory>

#include "Runtime/Camera/Lighting/LightCulling.h"
#include "Runtime/Geometry/Plane.h"
#include "Runtime/Jobs/JobFence.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/DynamicArray.h"

class AABB;
class BaseRenderer;
class Camera;
class Shader;
class ShadowCasterCullingResults;
class SharedRendererScene;
struct RendererSceneNode;
struct RenderNodeVisibleParts;

inline constexpr int kCullingScenePartCount = 5;
inline constexpr int kMaxCullingPlaneCount = 10;

// Culling request flags.
enum CullingRequestFlags : uint32_t
{
    kCullEvenWhenInactive = 1,
    kCullWithOcclusion = 2,
    kCullLights = 4,
    kCullReflectionProbes = 8,
    kCullStereo = 16,
};

// How layer cull distances apply.
enum LayerCullMode : int32_t
{
    kLayerCullNone = 0,
    kLayerCullPlanar = 1,
    kLayerCullSpherical = 2,
};

struct LODParameters
{
    int32_t isOrthographic = 0;
    Vector3f cameraPosition = Vector3f(0, 0, 0);
    float fieldOfView = 0.0f;
    float orthoSize = 0.0f;
    int32_t cameraPixelHeight = 0;
};

// The LOD levels a culling pass sees: per LOD group index, the mask of its active levels. A node of a LOD group
// (group index not 0) survives culling only when its LOD mask shares a bit with its group's byte.
struct CullingLODTable
{
    const uint8_t* activeLODMasks = nullptr;
};

// One scene part as culling reads it: parallel bounds and node arrays.
struct CullingRendererList
{
    const AABB* bounds = nullptr;
    const RendererSceneNode* nodes = nullptr;
    int count = 0;
};

struct SceneCullingParameters
{
    LODParameters lodParameters;
    Plane cullingPlanes[kMaxCullingPlaneCount];
    int32_t cullingPlaneCount = 0;
    uint32_t cullingMask = 0;
    uint64_t sceneCullMask = 0x8000000000000000ull;
    float layerFarDistances[32] = {};
    int32_t layerCullMode = kLayerCullNone;
    Matrix4x4f cullingMatrix = Matrix4x4f::identity;
    Vector3f position = Vector3f(0, 0, 0);
    const CullingLODTable* lodTables = nullptr; // indexed by the node's LOD data index; null: no LOD groups this pass
    CullingRendererList renderers[kCullingScenePartCount];
    uint8_t cullLights = 0;
    uint8_t cullReflectionProbes = 0;
    uint8_t stereo = 0;
    int32_t renderingPath = 1;
    // The camera's LOD selection, per group of the LOD manager (group 0: renderers in no group): the LODs shown and
    // the cross-fade value. Owned by the culling results; no groups when there is no LOD manager.
    const uint8_t* lodMasks = nullptr;
    const float* lodFades = nullptr;
    int32_t lodGroupCount = 0;

    /// Copies the LOD parameters and up to ten planes; culling mask as given, scene cull mask and layer mode reset.
    void SetCullingPlanes(const LODParameters& lod, uint32_t mask, const Plane* planes, int count);
};

struct CullingVisibleList
{
    int32_t* indices = nullptr; // temporary job memory, owned by the results
    int32_t count = 0;
    int32_t capacity = 0;
};

class CullResults
{
public:
    CullResults();
    /// Waits for the jobs and frees the visible lists.
    ~CullResults();
    CullResults(const CullResults&) = delete;
    CullResults& operator=(const CullResults&) = delete;

    /// Waits for every job the cull started (scene and shadow caster culling).
    void SyncJobs();
    /// The shadow casters of the camera's shadow-casting lights, made on first use.
    ShadowCasterCullingResults& GetShadowCasters();
    /// Null when no culling asked for shadow casters.
    const ShadowCasterCullingResults* FindShadowCasters() const { return shadowCasters.get(); }
    /// Makes room for `capacity` indices in the part's visible list (count 0).
    void AllocateVisibleList(int part, int capacity);
    /// The visible renderers as the node preparation reads them.
    RenderNodeVisibleParts GetVisibleParts() const;
    int GetVisibleCount(int part) const { return visible[part].count; }
    /// The renderer of visible entry `index` of `part`.
    BaseRenderer* GetVisibleRenderer(int part, int index) const;

    JobFence sceneCullingFence;
    CullingVisibleList visible[kCullingScenePartCount];
    uint8_t occlusion = 0;
    dynamic_array<BaseRenderer*> willRenderList;
    SceneCullingParameters parameters;
    Shader* replacementShader = nullptr;
    int32_t replacementTag = 0;
    uint8_t culled = 0;
    SharedRendererScene* sharedScene = nullptr; // +1 ref, built by GetSharedRendererScene
    ActiveLights activeLights;                  // the lights of the camera, filled when culling lights
    dynamic_array<uint8_t> lodMasks;            // the camera's LOD selection that the parameters point into
    dynamic_array<float> lodFades;
    std::unique_ptr<ShadowCasterCullingResults> shadowCasters; // reads activeLights' shared data while its jobs run
};

/// Whether the camera's LOD selection shows the node: a node in no LOD group always; a grouped node when its LOD
/// mask shares a bit with its group's mask. Nodes of another LOD manager than the first (none exists) and groups
/// beyond the selection are not shown. Any thread.
bool IsNodeShownByLOD(const SceneCullingParameters& parameters, const RendererSceneNode& node);
/// The LOD fade of a visible node: 0 outside LOD groups, else `ComputeLODFade` of its group's selection.
float GetNodeLODFade(const uint8_t* groupMasks, const float* groupFades, int groupCount, const RendererSceneNode& node);

/// Six planes (left, right, bottom, top, near, far) of a world-to-clip matrix, normals pointing inward and
/// normalised.
void ExtractProjectionPlanes(const Matrix4x4f& worldToClip, Plane outPlanes[6]);
/// Frustum culling of the five parts into the visible lists (jobs of at least 256 renderers), then the finished
/// culling callbacks and a last renderer update. Main thread.
void CullScene(SceneCullingParameters& parameters, CullResults& results);

/// One part of a pass's occlusion visibility query: 0 when the part found its visibility, anything else when it
/// failed. `userData` is the caller's.
using OcclusionQueryPartFunction = int (*)(int part, int partCount, void* userData);
/// The number of parts a query runs as: 1 with fewer than 3 job workers (or none), else 6.
int GetOcclusionQueryPartCount();
/// Runs the occlusion query of a pass whose results ask for occlusion (`results.occlusion` set) as parallel parts
/// and clears `results.occlusion` when any part fails, so that the pass culls by planes. This system keeps no
/// occlusion data: without a query function (null) every part fails. Main thread; returns when all parts ran.
void RunOcclusionQuery(CullResults& results, OcclusionQueryPartFunction query, void* userData);
