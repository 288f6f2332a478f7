// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Camera/CameraRenderOldState.h"

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"

// Records the device and render-manager state around a camera render that stands outside the
// normal pass, and writes it back afterwards. Save has to run before the caller changes the
// current camera or the device. Restore first makes the old camera current and sets it up, then
// writes the saved device values over whatever that set-up changed.
void CameraRenderOldState::Save()
{
    GfxDevice& device = GetGfxDevice();
    viewport = device.GetViewport();
    scissor = device.GetScissorRect();
    scissorEnabled = device.IsScissorEnabled() ? 1 : 0;
    renderTextureID = 0;
    sRGBWrite = device.GetSRGBWrite() ? 1 : 0;
    if (RenderManager* manager = GetRenderManagerPtr())
    {
        cameraID = manager->GetCurrentCameraID();
        stackState = manager->GetCurrentCameraStackState();
    }
    view = device.GetViewMatrix();
    world = device.GetWorldMatrix();
    projection = device.GetProjectionMatrix();
}

void CameraRenderOldState::Restore(ShaderGlobalContext& context)
{
    GfxDevice& device = GetGfxDevice();
    if (RenderManager* manager = GetRenderManagerPtr())
    {
        // The camera is kept by ID because it may be destroyed during the render; the lookup then
        // yields null, and no camera is current afterwards.
        Object* object = cameraID != 0 ? InstanceIDToObject(cameraID) : nullptr;
        Camera* camera = object != nullptr && object->Is<Camera>() ? static_cast<Camera*>(object) : nullptr;
        manager->SetCurrentCamera(camera, stackState);
        if (camera != nullptr)
            camera->SetupRender(context, 0);
    }
    device.SetSRGBWrite(sRGBWrite != 0);
    device.SetViewport(viewport);
    if (scissorEnabled != 0)
        device.SetScissorRect(scissor);
    else
        device.DisableScissor();
    device.SetProjectionMatrix(projection);
    device.SetViewMatrix(view);
    device.SetWorldMatrix(world);
    // Takes its input from the device, so it has to follow the matrices set just above.
    SetCameraClipPlanesFromDevice(device);
}
