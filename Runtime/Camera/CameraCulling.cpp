// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Camera culling: the request, the culling parameters from the camera's matrices and layer distances, the renderer
// lists of the five scene parts, and the hand-over to CullScene.
#include <algorithm>
#include <cmath>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageDescriptor.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraCullingParameters.h"
#include "Runtime/Camera/CameraManagedEvents.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/CullingGroupCulling.h"
#include "Runtime/Camera/Lighting/LightCulling.h"
#include "Runtime/Camera/Lighting/ReflectionProbeAnchorManager.h"
#include "Runtime/Camera/Lighting/ShadowCasterCullingJobs.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/LOD/LODManager.h"
#include "Runtime/Graphics/RendererUpdateManager.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Settings/GraphicsSettings.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/Utilities/PlatformClock.h"

// Sent to the camera's game object before it culls.
MessageDescriptor kOnPreCull("OnPreCull", kMessageSendToScripts);

namespace
{
// The camera's LOD selection into the results: the current quality level's LOD bias and maximum LOD level (raised
// to the lowest level the shipped content still has), then the camera's masks and fades, copied so that they stay
// valid while the results live whatever other cameras evaluate meanwhile.
void CameraCullingSelectLODs(int32_t cameraID, CullResults& results)
{
    SceneCullingParameters& parameters = results.parameters;
    parameters.lodMasks = nullptr;
    parameters.lodFades = nullptr;
    parameters.lodGroupCount = 0;
    LODManager* manager = GetLODManagerPtr();
    if (manager == nullptr)
        return;
    if (const QualitySettings* quality = GetQualitySettingsPtr(); quality != nullptr && !quality->GetLevels().empty())
    {
        const QualitySetting& level = quality->GetCurrent();
        manager->SetLODBias(level.lodBias);
        manager->SetMaximumLOD(std::max(level.maximumLODLevel, quality->GetStrippedMaximumLODLevel()));
    }
    const TimeManager* time = GetTimeManagerPtr();
    const double now = GetRealtimeSinceStartup();
    const LODManager::CameraData& data =
        manager->GetCameraLODData(cameraID, parameters.lodParameters, time != nullptr ? time->GetDeltaTime() : 0.0f, now);
    results.lodMasks.assign(data.masks.begin(), data.masks.end());
    results.lodFades.assign(data.fades.begin(), data.fades.end());
    manager->GarbageCollectCameraLODData(now);
    parameters.lodMasks = results.lodMasks.data();
    parameters.lodFades = results.lodFades.data();
    parameters.lodGroupCount = static_cast<int32_t>(results.lodMasks.size());
}
} // namespace

void Camera::Cull(CullResults& results, uint32_t extraFlags)
{
    uint32_t flags = extraFlags | kCullLights | kCullReflectionProbes;
    if (m_OcclusionCulling)
        flags |= kCullWithOcclusion;
    // Probe anchors moved since the last pass take their new positions before nodes are prepared.
    if (ReflectionProbeAnchorManager* anchors = GetReflectionProbeAnchorManager())
        anchors->UpdateAnchors();
    PerformCulling(flags, nullptr, 0, results);
}

bool Camera::SendPreCull(uint32_t flags)
{
    RenderManager* manager = GetRenderManagerPtr();
    const int32_t currentID = manager != nullptr ? manager->GetCurrentCameraID() : 0;
    CameraStackRenderingState* stackState = manager != nullptr ? manager->GetCurrentCameraStackState() : nullptr;
    if (GameObject* object = GetGameObjectPtr())
    {
        MessageData data;
        object->SendMessageToComponents(kOnPreCull, data);
    }
    InvokeManagedCameraEvent(kManagedCameraPreCull, *this);
    GameObject* object = GetGameObjectPtr();
    if ((object == nullptr || !object->IsActiveInHierarchy() || !GetEnabled()) && (flags & kCullEvenWhenInactive) == 0)
        return false;
    if (manager != nullptr && manager->GetCurrentCameraID() != currentID)
        manager->SetCurrentCamera(static_cast<Camera*>(InstanceIDToObject(currentID)), stackState);
    return true;
}

int32_t Camera::CalculateRenderingPath() const
{
    int32_t path = m_RenderingPath;
    if (path == -1)
    {
        const GraphicsSettings* settings = GetGraphicsSettingsPtr();
        const int tier = GetGraphicsCaps().shaderTier;
        path = settings != nullptr && tier >= 0 && tier < 3 ? settings->GetTierSettings(tier).renderingPath : 1;
    }
    if (path != 2 && path != 3)
        return path;
    const GraphicsCaps& caps = GetGraphicsCaps();
    const bool supported = path == 3 ? caps.largeMemoryMultiTargetFlag != 0 : caps.largeMemoryFlag != 0;
    if (!supported || m_Orthographic)
        return 1;
    const Matrix4x4f& projection = GetProjectionMatrix();
    if (projection.m_Data[2] != 0.0f || projection.m_Data[6] != 0.0f)
        return 1;
    return path;
}

void Camera::CalculateCullingParameters(SceneCullingParameters& parameters) const
{
    parameters.cullingMatrix = GetCullingMatrix();
    const Matrix4x4f cameraToWorld = GetCameraToWorldMatrix();
    parameters.position = cameraToWorld.GetPosition();
    Plane planes[6];
    ExtractProjectionPlanes(parameters.cullingMatrix, planes);

    float base;
    if (m_ImplicitWorldToCameraMatrix != 0)
    {
        Vector3f forward = -cameraToWorld.GetAxisZ();
        const float length = Magnitude(forward);
        forward = length > 0.00001f ? forward * (1.0f / length) : Vector3f(0, 0, 1);
        base = Dot(forward, parameters.position);
        planes[4] = Plane(forward, -base - m_NearClip);
        planes[5] = Plane(-forward, base + m_FarClip);
    }
    else
        base = planes[5].distance - m_FarClip;

    LODParameters lod;
    lod.isOrthographic = m_Orthographic ? 1 : 0;
    lod.cameraPosition = parameters.position;
    lod.fieldOfView = GetFieldOfView();
    lod.orthoSize = m_OrthographicSize;
    lod.cameraPixelHeight = static_cast<int32_t>(GetScreenViewportRect().height);
    parameters.SetCullingPlanes(lod, m_CullingMask, planes, 6);

    if (m_LayerCullSpherical)
    {
        for (int i = 0; i < kLayerCount; ++i)
            parameters.layerFarDistances[i] = m_LayerCullDistances[i];
        parameters.layerCullMode = kLayerCullSpherical;
    }
    else
    {
        for (int i = 0; i < kLayerCount; ++i)
            parameters.layerFarDistances[i] = base + (m_LayerCullDistances[i] != 0.0f ? m_LayerCullDistances[i] : m_FarClip);
        parameters.layerCullMode = kLayerCullPlanar;
    }
}

void Camera::SetLayerCullDistances(const float distances[kLayerCount])
{
    for (int i = 0; i < kLayerCount; ++i)
        m_LayerCullDistances[i] = distances[i];
}

void Camera::PerformCulling(uint32_t flags, Shader* replacementShader, int32_t replacementTag, CullResults& results)
{
    if (m_IsCulling != 0)
    {
        KORVA_ERROR_OBJECT(GetInstanceID(), "Recursive culling with the same camera is not possible for camera with name '%s'.",
                           GetName());
        return;
    }
    if (!IsValidToRender())
    {
        // Said once per camera until its settings become usable again, not every frame.
        if (m_ReportedUnusableSettings == 0)
            KORVA_WARNING_OBJECT(GetInstanceID(),
                                 "Camera '%s' renders nothing: its viewport, clip planes, field of view, size or projection "
                                 "matrix cannot be rendered with.",
                                 GetName());
        m_ReportedUnusableSettings = 1;
        return;
    }
    m_ReportedUnusableSettings = 0;
    if (!SendPreCull(flags))
        return;
    m_IsCulling = 1;

    // The scene is culled with the base part of the camera's culling record (matrix, position, planes, layer
    // distances), its masks as the record states them.
    CameraCullingParameters record;
    GetCameraCullingParameters(*this, (flags & kCullStereo) != 0, record);
    SceneCullingParameters& parameters = results.parameters;
    parameters = record.base;
    parameters.cullingMask = record.cullingMask;
    parameters.sceneCullMask = record.sceneMask;
    parameters.renderingPath = CalculateRenderingPath();
    parameters.cullLights = (flags & kCullLights) != 0 ? 1 : 0;
    parameters.cullReflectionProbes = (flags & kCullReflectionProbes) != 0 ? 1 : 0;
    parameters.stereo = (flags & kCullStereo) != 0 ? 1 : 0;
    // A camera asking for occlusion culling runs the pass's occlusion query; this system keeps no occlusion data,
    // so its parts fail and the scene is culled by planes (part 0 stays empty).
    results.occlusion = (flags & kCullWithOcclusion) != 0 ? 1 : 0;
    RunOcclusionQuery(results, nullptr, nullptr);

    RendererScene& scene = GetRendererScene();
    if (RendererUpdateManager* updates = GetRendererUpdateManagerPtr())
        updates->UpdateAll(scene);

    // The five scene parts.
    const int staticCount = scene.GetStaticRendererCount();
    parameters.renderers[0] = {scene.GetBounds(), scene.GetNodes(), staticCount};
    parameters.renderers[1] = {scene.GetBounds() + staticCount, scene.GetNodes() + staticCount, scene.GetDynamicRendererCount()};
    ObjectPointerArray& intermediate = scene.GetIntermediateRenderers();
    parameters.renderers[2] = {intermediate.GetBounds(), intermediate.GetNodes(), intermediate.GetCount()};
    ObjectPointerArray& own = GetRendererSceneMap().GetOrCreate(GetInstanceID());
    parameters.renderers[3] = {own.GetBounds(), own.GetNodes(), own.GetCount()};
    parameters.renderers[4] = {};
    for (int part = 0; part < kCullingScenePartCount; ++part)
        results.AllocateVisibleList(part, parameters.renderers[part].count);
    CameraCullingSelectLODs(GetInstanceID(), results);

    if (replacementShader != nullptr)
    {
        results.replacementShader = replacementShader;
        results.replacementTag = replacementTag;
    }
    else
    {
        results.replacementShader = nullptr;
        results.replacementTag = 0;
    }

    // Caster jobs of an earlier cull into these results still read their active lights.
    results.GetShadowCasters().Clear();
    CullScene(parameters, results);
    UpdateCullingGroupsForCamera(parameters.cullingPlanes, parameters.cullingPlaneCount, GetInstanceID());
    if (parameters.cullLights != 0)
    {
        CullLightsForCamera(*this, results);
        ScheduleMainShadowCasterCulling(record, results);
    }
    results.culled = 1;
    m_IsCulling = 0;
}
