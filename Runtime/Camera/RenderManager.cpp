// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Camera/RenderManager.h"

#include <algorithm>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraStacks.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/Flares.h"
#include "Runtime/Camera/Halos.h"
#include "Runtime/Camera/Lighting/LightProbeProxyVolume.h"
#include "Runtime/Camera/Lighting/ReflectionProbes.h"
#include "Runtime/Camera/Lighting/ScreenSpaceShadows.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Camera/ScriptableRenderPipeline.h"
#include "Runtime/Graphics/RendererUpdateManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/ScriptComponents/ScriptBehaviour.h"
#include "Runtime/Threads/Thread.h"

namespace
{
// Keeps the cameras of the running program in draw order and runs the passes that render them.
// Cameras are stored as instance IDs and resolved at each use, so one destroyed in the meantime
// comes back as null and is skipped. A pass copies its list, then hands it to the script pipeline
// or culls and draws camera by camera through a registered function. While m_InsideCameraPass is
// set, additions and removals are queued, and they are applied once the pass has cleared the flag.
// The single instance must be created by InitializeRenderManager before GetRenderManager is used.
RenderManager* s_RenderManager = nullptr;

Camera* ResolveCamera(int32_t id)
{
    Object* object = id != 0 ? InstanceIDToObject(id) : nullptr;
    // The type check comes before the cast because an ID may belong to an object that is not a
    // camera.
    return object != nullptr && object->Is<Camera>() ? static_cast<Camera*>(object) : nullptr;
}

void RemoveAll(dynamic_array<int32_t>& list, int32_t id)
{
    list.erase(std::remove(list.begin(), list.end(), id), list.end());
}

// Only display 0 exists in this system.
bool IsDisplayActive(int32_t display)
{
    return display == 0;
}
} // namespace

RenderManager::RenderManager()
    : m_OnScreenCameras(kMemRenderer), m_OffScreenCameras(kMemRenderer), m_CamerasToAdd(kMemRenderer),
      m_CamerasToRemove(kMemRenderer)
{
}

RenderManager::~RenderManager() = default;

void RenderManager::AddCamera(Camera* camera)
{
    KORVA_ASSERT_MAIN_THREAD();
    if (camera == nullptr)
        return;
    const int32_t id = camera->GetInstanceID();
    if (m_InsideCameraPass != 0)
    {
        // The later request wins: adding a camera cancels a removal queued earlier in the same
        // pass. A repeated addition does no harm, because applying it first takes the ID out of
        // the lists.
        RemoveAll(m_CamerasToRemove, id);
        m_CamerasToAdd.push_back(id);
        return;
    }
    // Taking the ID out of both lists first makes a repeated call a re-sort, which also moves the
    // camera to the other list if it gained or lost a target texture.
    RemoveAll(m_OnScreenCameras, id);
    RemoveAll(m_OffScreenCameras, id);
    RemoveAll(m_CamerasToAdd, id);
    RemoveAll(m_CamerasToRemove, id);
    dynamic_array<int32_t>& list =
        camera->GetTargetTextureInstanceID() == kInstanceIDNone ? m_OnScreenCameras : m_OffScreenCameras;
    const float depth = camera->GetDepth();
    for (auto it = list.begin(); it != list.end(); ++it)
    {
        const Camera* other = ResolveCamera(*it);
        // The strict comparison places a camera after those of equal depth: with depths 0, 1, 1, a
        // new depth 0 goes to the second place and a new depth 1 to the end. IDs that no longer
        // resolve are stepped over.
        if (other != nullptr && other->GetDepth() > depth)
        {
            list.insert(it, id);
            return;
        }
    }
    list.push_back(id);
}

void RenderManager::RemoveCamera(Camera* camera)
{
    KORVA_ASSERT_MAIN_THREAD();
    if (camera == nullptr)
        return;
    const int32_t id = camera->GetInstanceID();
    // Clears any queued request first, so that a pending addition cannot bring the camera back
    // after this removal.
    RemoveAll(m_CamerasToAdd, id);
    RemoveAll(m_CamerasToRemove, id);
    if (m_InsideCameraPass != 0)
    {
        m_CamerasToRemove.push_back(id);
        return;
    }
    RemoveAll(m_OnScreenCameras, id);
    RemoveAll(m_OffScreenCameras, id);
    // The current camera must not stay on a removed one, so the first on-screen camera takes over,
    // or 0 when there is none.
    if (id == m_CurrentCameraID)
        m_CurrentCameraID = m_OnScreenCameras.empty() ? 0 : m_OnScreenCameras.front();
}

void RenderManager::ApplyPendingCameraChanges()
{
    dynamic_array<int32_t> removals(kMemTempAlloc);
    // RemoveCamera and AddCamera edit the pending lists themselves, so the loops walk swapped-out
    // copies. The pass flag must already be 0 here, or both calls would only queue the IDs again.
    removals.swap(m_CamerasToRemove);
    for (int32_t id : removals)
        RemoveCamera(ResolveCamera(id));
    dynamic_array<int32_t> additions(kMemTempAlloc);
    additions.swap(m_CamerasToAdd);
    for (int32_t id : additions)
        AddCamera(ResolveCamera(id));
}

Camera* RenderManager::GetCurrentCamera() const
{
    return ResolveCamera(m_CurrentCameraID);
}

void RenderManager::SetCurrentCamera(Camera* camera, CameraStackRenderingState* stackState)
{
    m_CurrentCameraID = camera != nullptr ? camera->GetInstanceID() : 0;
    m_CurrentCameraStackState = stackState;
}

void RenderManager::SetCameraRenderFunction(CameraRenderFunction function, void* userData)
{
    // With a null function, cameras on the non-stereo branch of RenderCameraList are still culled,
    // but nothing is drawn for them. The user data is handed back unchanged with each call.
    m_RenderFunction = function;
    m_RenderUserData = userData;
}

void RenderManager::RenderCamerasWithScriptPipeline(const dynamic_array<int32_t>& cameraIDs, bool onScreen, int32_t displayIndex)
{
    dynamic_array<Camera*> cameras(kMemTempAlloc);
    for (int32_t id : cameraIDs)
    {
        Camera* camera = ResolveCamera(id);
        if (camera == nullptr)
            continue;
        // The pipeline gets every off-screen camera, disabled ones too: it decides which to draw. On screen, display
        // index -1 stands for every display.
        if (onScreen && (!camera->GetEnabled() || (displayIndex != -1 && camera->GetTargetDisplay() != displayIndex) ||
                         !IsDisplayActive(camera->GetTargetDisplay())))
            continue;
        cameras.push_back(camera);
    }
    // Only the off-screen pass is skipped when empty; on screen the pipeline is called even with
    // no cameras.
    if (!onScreen && cameras.empty())
        return;
    RendererScene& scene = GetRendererScene();
    // The scene is bracketed once around the whole batch here, whereas the built-in path does it
    // around each camera.
    scene.BeforeCamera();
    RenderWithScriptableRenderPipeline(cameras.data(), static_cast<int>(cameras.size()), &Camera::RenderBuiltinForScriptPipeline,
                                       nullptr);
    scene.AfterCamera();
}

void RenderManager::RenderCameraList(const dynamic_array<int32_t>& list, bool onScreen, int32_t displayIndex)
{
    // The pass works on the list as it was when the pass began: cameras added meanwhile wait for the next frame.
    dynamic_array<int32_t> cameras(kMemTempAlloc);
    cameras.assign(list.begin(), list.end());
    if (IsScriptableRenderPipelineActive())
    {
        RenderCamerasWithScriptPipeline(cameras, onScreen, displayIndex);
        return;
    }
    RendererScene& scene = GetRendererScene();
    // Consecutive cameras drawing into the same place render as one stack, which decides where they draw.
    dynamic_array<CameraStack> stacks(kMemTempAlloc);
    BuildCameraStacks(cameras, stacks);
    CameraStackRenderingState state;
    for (size_t s = 0; s < stacks.size(); ++s)
    {
        state.Reset();
        // The second argument is true for the first stack of the pass and false for the rest.
        state.BeginStack(stacks[s], s == 0);
        m_CurrentCameraStackState = &state;
        for (int32_t id : stacks[s].cameras)
        {
            Camera* camera = ResolveCamera(id);
            // Tested at this point and not when the list was copied, because callbacks of an
            // earlier camera may have destroyed or disabled this one.
            if (camera == nullptr || !camera->GetEnabled())
                continue;
            // Passes only when the requested display is 0 and the camera targets it. Off-screen
            // cameras skip the display test.
            if (onScreen && (camera->GetTargetDisplay() != displayIndex || !IsDisplayActive(displayIndex)))
                continue;
            // The checks that skip a camera come before this call, so each BeforeCamera is matched
            // by the AfterCamera at the end of the loop body.
            scene.BeforeCamera();
            // Set before culling, so that code run from the culling callbacks gets this camera
            // from GetCurrentCamera.
            m_CurrentCameraID = id;
            state.SetCurrentCamera(camera);
            if (onScreen && camera->GetStereoEnabled())
            {
                // A VR device renders the camera once per eye (or once for both): it culls each eye itself.
                Camera::DefaultPerformEyeRenderFunction eyeFunction;
                camera->StereoRender(kRenderFlagActivateTarget, 0, &eyeFunction);
            }
            else
            {
                // Lives for this one camera; the render function gets a reference to it and must
                // not keep it after returning.
                CullResults results;
                // Culling callbacks may disable the camera: it is tested again before each step.
                if (camera->GetEnabled())
                    camera->Cull(results);
                if (camera->GetEnabled() && results.culled != 0)
                {
                    camera->UpdateVelocity();
                    if (m_RenderFunction != nullptr)
                        m_RenderFunction(*camera, results, m_RenderUserData);
                }
            }
            // The callbacks may have destroyed the camera: the lists are keyed by the ID, not the object.
            GetRendererSceneMap().Clear(id);
            scene.AfterCamera();
        }
        // Runs after the last camera of the stack, since its cameras share the state.
        state.ReleaseTextures();
    }
    // The state is a local, so the pointer must not outlive this function. The current camera ID
    // is left as it is and still names the last camera the loop reached.
    m_CurrentCameraStackState = nullptr;
}

void RenderManager::RenderCameras(int32_t displayIndex)
{
    KORVA_ASSERT_MAIN_THREAD();
    m_InsideCameraPass = 1;
    RenderCameraList(m_OnScreenCameras, true, displayIndex);
    m_CurrentCameraStackState = nullptr;
    // Has to be cleared before the pending changes are applied, otherwise they would be queued
    // once more.
    m_InsideCameraPass = 0;
    ApplyPendingCameraChanges();
}

void RenderManager::RenderOffscreenCameras()
{
    KORVA_ASSERT_MAIN_THREAD();
    m_InsideCameraPass = 1;
    // The display index is not used for off-screen cameras, so the 0 has no effect.
    RenderCameraList(m_OffScreenCameras, false, 0);
    m_CurrentCameraStackState = nullptr;
    // Realtime reflection probes refresh last, so that on-screen cameras see this frame's probes.
    if (ReflectionProbes* probes = GetReflectionProbesPtr())
        probes->UpdateRealtimeProbes();
    // The flag stays set through the probe update, so cameras added or removed by it are queued as
    // well.
    m_InsideCameraPass = 0;
    ApplyPendingCameraChanges();
}

bool RenderManager::AnyCameraUsesMotionVectors() const
{
    for (const dynamic_array<int32_t>* list : {&m_OnScreenCameras, &m_OffScreenCameras})
        for (int32_t id : *list)
        {
            const Camera* camera = ResolveCamera(id);
            // A disabled camera does not count, even if it asks for motion vectors.
            if (camera != nullptr && camera->GetEnabled() && (camera->GetDepthTextureMode() & kDepthTextureMotionVectors) != 0)
                return true;
        }
    return false;
}

void RenderManager::StorePreviousCameraMatrices()
{
    for (const dynamic_array<int32_t>* list : {&m_OnScreenCameras, &m_OffScreenCameras})
        for (int32_t id : *list)
            if (Camera* camera = ResolveCamera(id))
                camera->StorePreviousViewProjection();
}

void RenderManager::UpdateImplicitAspects()
{
    for (int32_t id : m_OnScreenCameras)
        if (Camera* camera = ResolveCamera(id); camera != nullptr && camera->GetImplicitAspect())
            camera->ResetAspect();
}

void RenderManager::AddOnRenderObjectCallback(ScriptBehaviour& behaviour)
{
    // Removing first keeps a behaviour from being listed twice; registering again moves it to the
    // end.
    RemoveOnRenderObjectCallback(behaviour);
    m_OnRenderObjectCallbacks.push_back(behaviour.GetInstanceID());
}

void RenderManager::RemoveOnRenderObjectCallback(ScriptBehaviour& behaviour)
{
    const int32_t id = behaviour.GetInstanceID();
    auto drop = [id](dynamic_array<int32_t>& list) { list.erase(std::remove(list.begin(), list.end(), id), list.end()); };
    drop(m_OnRenderObjectCallbacks);
    // A walk in progress holds IDs that have left the main list, so those have to be dropped too,
    // or a removed behaviour would still be called. There may be several walks when callbacks
    // nest.
    for (dynamic_array<int32_t>* walk : m_OnRenderObjectWalks)
        drop(*walk);
}

void RenderManager::InvokeOnRenderObjectCallbacks()
{
    // The walk takes the whole list; each behaviour goes back to the end of the list as its turn comes, so one
    // that registers during a callback is called by the next walk, and one that leaves is dropped from both.
    dynamic_array<int32_t> walk;
    walk.swap(m_OnRenderObjectCallbacks);
    // Reversed so that the cheap pop_back yields the registration order: A, B, C becomes C, B, A,
    // and A is popped first.
    std::reverse(walk.begin(), walk.end());
    m_OnRenderObjectWalks.push_back(&walk);
    while (!walk.empty())
    {
        const int32_t id = walk.back();
        walk.pop_back();
        // Put back before the callback runs: a behaviour that unregisters itself in its callback
        // is then found and removed, which pushing it afterwards would undo.
        m_OnRenderObjectCallbacks.push_back(id);
        if (auto* behaviour = static_cast<ScriptBehaviour*>(InstanceIDToObject(id)))
            behaviour->RenderObject();
    }
    // Nested walks finish before the outer one, so the last entry is this walk. It must go before
    // the local array it points to is destroyed.
    m_OnRenderObjectWalks.pop_back();
}

void InitializeRenderManager()
{
    // The halo manager is made on first use.
    if (s_RenderManager == nullptr)
        s_RenderManager = KORVA_NEW(RenderManager, kMemRenderer)();
    InitializeFlareManager();
}

void CleanupRenderManager()
{
    CleanupFlareManager();
    DestroyHaloManager();
    CleanupScreenSpaceShadows();
    KORVA_DELETE(s_RenderManager, kMemRenderer);
    // Lets GetRenderManagerPtr report that the manager is gone, and lets a later
    // InitializeRenderManager create a new one.
    s_RenderManager = nullptr;
}

RenderManager& GetRenderManager()
{
    KORVA_ASSERT(s_RenderManager != nullptr, "the render manager does not exist");
    return *s_RenderManager;
}

RenderManager* GetRenderManagerPtr()
{
    // Null before initialization and after cleanup; for callers that can run then, such as
    // RenderManagerUpdateTime.
    return s_RenderManager;
}

void UpdateAllRenderers()
{
    RendererUpdateManager* updates = GetRendererUpdateManagerPtr();
    if (updates == nullptr)
        return;
    RendererScene& scene = GetRendererScene();
    // The callbacks come before UpdateAll, so what they change in the scene's renderers is in
    // place when the update runs.
    updates->RunBeforeUpdateCallbacks(scene);
    updates->UpdateAll(scene);
    // Proxy volumes take their bounds from the renderers just brought up to date.
    if (LightProbeProxyVolumeManager* volumes = GetLightProbeProxyVolumeManager())
        volumes->Update();
}

void RenderManagerUpdateTime()
{
    RenderManager* manager = GetRenderManagerPtr();
    // Without an enabled camera that uses motion vectors, neither the frame counter nor the stored
    // matrices move on. One such camera is enough to store the matrices of all listed cameras.
    if (manager == nullptr || !manager->AnyCameraUsesMotionVectors())
        return;
    if (RendererUpdateManager* updates = GetRendererUpdateManagerPtr())
        updates->AdvanceFrameCounter();
    manager->StorePreviousCameraMatrices();
}

void RenderManagerBatchModeUpdate(bool batchMode)
{
    // RenderCameraList clears the entry of a camera after handling it; in batch mode this empties
    // the whole map at once.
    if (batchMode)
        GetRendererSceneMap().ClearAll();
}
