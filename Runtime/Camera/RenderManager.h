// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The registry of the enabled cameras and the place where each frame's camera passes run. Two lists of camera
// instance IDs, each sorted by depth (equal depths keep their order of addition): on-screen cameras and cameras
// with a target texture. During a pass the lists never change: additions and removals wait and are applied,
// removals first, when the pass ends. Lists hold IDs, never pointers; IDs that no longer resolve are skipped. The
// manager also keeps the scripts that receive OnRenderObject. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "Runtime/Utilities/DynamicArray.h"

class Camera;
class CullResults;
class CameraStackRenderingState;
class ScriptBehaviour;

class RenderManager
{
public:
    /// What a camera pass does with each camera once it is culled (the camera's render). Null renders nothing.
    using CameraRenderFunction = void (*)(Camera& camera, CullResults& results, void* userData);

    RenderManager();
    ~RenderManager();
    RenderManager(const RenderManager&) = delete;
    RenderManager& operator=(const RenderManager&) = delete;

    /// Inserts the camera by depth into the list its target selects; queued during a pass.
    void AddCamera(Camera* camera);
    /// Removes the camera from both lists (queued during a pass); removing the current camera outside a pass makes
    /// the first on-screen camera current.
    void RemoveCamera(Camera* camera);
    void ApplyPendingCameraChanges();

    /// The current camera, or null for none or a dead ID.
    Camera* GetCurrentCamera() const;
    int32_t GetCurrentCameraID() const { return m_CurrentCameraID; }
    void SetCurrentCamera(Camera* camera, CameraStackRenderingState* stackState = nullptr);
    CameraStackRenderingState* GetCurrentCameraStackState() const { return m_CurrentCameraStackState; }

    /// The off-screen pass: every enabled camera with a target texture, in depth order.
    void RenderOffscreenCameras();
    /// The on-screen pass for one display: every enabled camera targeting it (only display 0 is active).
    void RenderCameras(int32_t displayIndex);
    bool IsInsideCameraPass() const { return m_InsideCameraPass != 0; }

    /// True when an enabled camera of either list renders motion vectors.
    bool AnyCameraUsesMotionVectors() const;
    /// Every resolving camera of both lists copies its view-projection into the previous-frame one.
    void StorePreviousCameraMatrices();
    /// Every on-screen camera with an automatic aspect recomputes it (the screen size changed).
    void UpdateImplicitAspects();

    /// Installs what the passes do with each culled camera; null culls only.
    void SetCameraRenderFunction(CameraRenderFunction function, void* userData);

    const dynamic_array<int32_t>& GetOnScreenCameras() const { return m_OnScreenCameras; }
    const dynamic_array<int32_t>& GetOffScreenCameras() const { return m_OffScreenCameras; }

    /// Appends a behaviour whose script has OnRenderObject (it registered with its managers).
    void AddOnRenderObjectCallback(ScriptBehaviour& behaviour);
    /// Takes it out of the list, or out of the rest of a walk that is running.
    void RemoveOnRenderObjectCallback(ScriptBehaviour& behaviour);
    /// Runs OnRenderObject of every listed behaviour in registration order (a camera's lens-flare stage ends with
    /// it). Behaviours that register during the walk wait for the next one; ones that leave are not called.
    void InvokeOnRenderObjectCallbacks();

private:
    void RenderCameraList(const dynamic_array<int32_t>& list, bool onScreen, int32_t displayIndex);
    /// The list's enabled cameras (of the display, on screen) handed to the script pipeline at once.
    void RenderCamerasWithScriptPipeline(const dynamic_array<int32_t>& cameraIDs, bool onScreen, int32_t displayIndex);

    int32_t m_CurrentCameraID = 0;
    CameraStackRenderingState* m_CurrentCameraStackState = nullptr;
    dynamic_array<int32_t> m_OnScreenCameras;
    dynamic_array<int32_t> m_OffScreenCameras;
    dynamic_array<int32_t> m_CamerasToAdd;
    dynamic_array<int32_t> m_CamerasToRemove;
    uint8_t m_InsideCameraPass = 0;
    CameraRenderFunction m_RenderFunction = nullptr;
    void* m_RenderUserData = nullptr;
    // Instance IDs of the OnRenderObject behaviours in registration order, and the not yet called rest of each
    // walk running now (a callback may render a camera, which walks again).
    dynamic_array<int32_t> m_OnRenderObjectCallbacks;
    std::vector<dynamic_array<int32_t>*> m_OnRenderObjectWalks;
};

/// Creates the manager (graphics start-up); nothing when it exists.
void InitializeRenderManager();
/// Destroys it (graphics shutdown).
void CleanupRenderManager();
/// The manager; it must exist.
RenderManager& GetRenderManager();
/// The manager or null outside start-up..shutdown.
RenderManager* GetRenderManagerPtr();

/// Body of "PostLateUpdate/UpdateAllRenderers": the renderer update manager's pre-update callbacks, then its
/// transform and bounds update of the renderer scene. Lights and light probe volumes join later.
void UpdateAllRenderers();
/// The time step's share ("Initialization/PlayerUpdateTime"): with a camera using motion vectors the motion-vector
/// frame counter advances and the cameras keep their previous view-projection.
void RenderManagerUpdateTime();
/// "PostLateUpdate/BatchModeUpdate": in batch mode every per-camera renderer list is emptied.
void RenderManagerBatchModeUpdate(bool batchMode);
