// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Camera/CameraHooks.h"

#include "Runtime/Camera/Blit.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Graphics/Textures/RenderBufferManager.h"
#include "Runtime/Graphics/Textures/RenderTexture.h"
#include "Runtime/ScriptComponents/ScriptBehaviour.h"
#include "Runtime/Shaders/GraphicsBindings.h"

namespace
{
// Gives the libraries below the camera code function pointers and tables through which they ask
// about the current camera, reach the script blits and register OnRenderObject scripts. Each
// camera query goes through the render manager and returns false with its output untouched when
// there is no manager or no current camera, so a caller must test the result before reading the
// output. InstallCameraHooks sets the hooks, and RemoveCameraHooks clears them in the reverse
// order.
Camera* HooksCurrentCamera()
{
    RenderManager* manager = GetRenderManagerPtr();
    return manager != nullptr ? manager->GetCurrentCamera() : nullptr;
}

bool CurrentCameraView(Matrix4x4f* outWorldToCamera)
{
    Camera* camera = HooksCurrentCamera();
    if (camera == nullptr)
        return false;
    *outWorldToCamera = camera->GetWorldToCameraMatrix();
    return true;
}

bool CurrentCameraPixelSize(int* outWidth, int* outHeight)
{
    Camera* camera = HooksCurrentCamera();
    if (camera == nullptr)
        return false;
    const RectT<int> pixels = RoundRectfToRectInt(camera->GetScreenViewportRect());
    *outWidth = pixels.width;
    *outHeight = pixels.height;
    return true;
}

// The screen part of the camera rendering now; none while it renders into a texture of its own.
bool RenderingCameraScreenRect(RectInt* outRect)
{
    Camera* camera = HooksCurrentCamera();
    if (camera == nullptr || !camera->IsRendering() || camera->GetTargetTexture() != nullptr)
        return false;
    const RectT<int> pixels = camera->GetScreenViewportRectInt();
    *outRect = RectInt{pixels.x, pixels.y, pixels.width, pixels.height};
    return true;
}

void AddRenderObjectScript(ScriptBehaviour& script)
{
    // Without a render manager the request is dropped, not queued: a script added that early has
    // to be added again once a manager exists.
    if (RenderManager* manager = GetRenderManagerPtr())
        manager->AddOnRenderObjectCallback(script);
}

void RemoveRenderObjectScript(ScriptBehaviour& script)
{
    if (RenderManager* manager = GetRenderManagerPtr())
        manager->RemoveOnRenderObjectCallback(script);
}

// The setter is given the address of this table, so it needs static storage: a table local to
// InstallCameraHooks would be gone when that function returns. The same holds for
// kCameraTextureObservers.
const ScriptRenderObjectHooks kRenderObjectHooks = {&AddRenderObjectScript, &RemoveRenderObjectScript};

const RenderTextureObservers kCameraTextureObservers = {
    &Camera::OnTargetTextureDestroyed,
    &Camera::OnTargetSurfaceReleased,
};
} // namespace

void InstallCameraHooks()
{
    SetCurrentCameraViewQuery(&CurrentCameraView);
    SetTempBufferCameraSizeQuery(&CurrentCameraPixelSize);
    SetRenderTextureObservers(&kCameraTextureObservers);
    SetRenderingCameraScreenRectQuery(&RenderingCameraScreenRect);
    SetScriptBlitFunctions(&GetScriptBlits());
    InstallScriptImageFilters();
    SetScriptRenderObjectHooks(&kRenderObjectHooks);
}

void RemoveCameraHooks()
{
    SetScriptRenderObjectHooks(nullptr);
    RemoveScriptImageFilters();
    SetScriptBlitFunctions(nullptr);
    SetRenderingCameraScreenRectQuery(nullptr);
    SetRenderTextureObservers(nullptr);
    SetTempBufferCameraSizeQuery(nullptr);
    SetCurrentCameraViewQuery(nullptr);
}
