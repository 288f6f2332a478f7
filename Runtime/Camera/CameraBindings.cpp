// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Camera/CameraBindings.h"

#include <cstdint>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/GUILayer.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Geometry/Plane.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Textures/RenderTexture.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectQueries.h"
#include "Runtime/Scripting/ScriptingBindingConventions.h"
#include "Runtime/Scripting/ScriptingBindings.h"
#include "Runtime/Scripting/ScriptingWrapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Utilities/DynamicArray.h"

namespace
{
// Gives a reference, so the functions below use the camera with no null test of their own.
Camera& CameraSelf(ScriptingObjectPtr self)
{
    return ScriptingGetSelf<Camera>(self);
}

// Null stands for two cases, no object and an object of another type, and callers can't tell them
// apart. The Is<T>() test must come before the static_cast, which checks nothing itself.
template <typename T> T* CameraOptionalArgument(ScriptingObjectPtr argument)
{
    Object* object = ScriptingGetObjectArgument(argument);
    return object != nullptr && object->Is<T>() ? static_cast<T*>(object) : nullptr;
}

float Camera_GetNearClipPlane(ScriptingObjectPtr self)
{
    return CameraSelf(self).GetNear();
}
float Camera_GetFarClipPlane(ScriptingObjectPtr self)
{
    return CameraSelf(self).GetFar();
}
// No VR device drives a camera's field of view in this system: the camera's own value.
float Camera_GetFieldOfView(ScriptingObjectPtr self)
{
    return CameraSelf(self).GetFieldOfView();
}
float Camera_GetDepth(ScriptingObjectPtr self)
{
    return CameraSelf(self).GetDepth();
}
float Camera_GetAspect(ScriptingObjectPtr self)
{
    return CameraSelf(self).GetAspect();
}
// Masks cross to scripts as signed 32-bit integers with the same bits: a mask with all 32 layers
// set, 0xFFFFFFFF, reads as -1.
int32_t Camera_GetCullingMask(ScriptingObjectPtr self)
{
    return static_cast<int32_t>(CameraSelf(self).GetCullingMask());
}
// The cast back to unsigned undoes the getter's: -1 becomes 0xFFFFFFFF, so every layer bit is set
// and no bits are lost on a round trip.
void Camera_SetCullingMask(ScriptingObjectPtr self, int32_t mask)
{
    CameraSelf(self).SetCullingMask(static_cast<uint32_t>(mask));
}
int32_t Camera_GetEventMask(ScriptingObjectPtr self)
{
    return static_cast<int32_t>(CameraSelf(self).GetEventMask());
}
int32_t Camera_GetClearFlags(ScriptingObjectPtr self)
{
    return static_cast<int32_t>(CameraSelf(self).GetClearFlags());
}
// The value isn't range-checked here; whatever integer the script passes reaches the camera as
// unsigned bits.
void Camera_SetClearFlags(ScriptingObjectPtr self, int32_t flags)
{
    CameraSelf(self).SetClearFlags(static_cast<uint32_t>(flags));
}
int32_t Camera_GetDepthTextureMode(ScriptingObjectPtr self)
{
    return static_cast<int32_t>(CameraSelf(self).GetDepthTextureMode());
}
void Camera_SetDepthTextureMode(ScriptingObjectPtr self, int32_t mode)
{
    CameraSelf(self).SetDepthTextureMode(static_cast<uint32_t>(mode));
}
// Structs such as rects, matrices, points and rays are written through a pointer the caller
// supplies instead of being returned. These functions are bound under names ending in "_Injected",
// and the pointer must be valid, since it is written without a test.
void Camera_GetPixelRect(ScriptingObjectPtr self, Rectf* out)
{
    *out = CameraSelf(self).GetScreenViewportRect();
}

ScriptingObjectPtr Camera_GetTargetTexture(ScriptingObjectPtr self)
{
    return GetOrCreateScriptingWrapper(CameraSelf(self).GetTargetTexture());
}

// Null clears the target by passing nullptr to the camera. An object that isn't a RenderTexture
// does the same, with no error logged, unlike in Camera_CopyFrom.
void Camera_SetTargetTexture(ScriptingObjectPtr self, ScriptingObjectPtr texture)
{
    Camera& camera = CameraSelf(self);
    camera.SetTargetTexture(CameraOptionalArgument<RenderTexture>(texture));
}

// One display on this platform.
int32_t Camera_GetTargetDisplay(ScriptingObjectPtr self)
{
    // The result is dropped; the call is there so that self is resolved as in the other functions
    // before the constant is returned.
    CameraSelf(self);
    return 0;
}

void Camera_GetWorldToCameraMatrix(ScriptingObjectPtr self, Matrix4x4f* out)
{
    *out = CameraSelf(self).GetWorldToCameraMatrix();
}
void Camera_GetProjectionMatrix(ScriptingObjectPtr self, Matrix4x4f* out)
{
    *out = CameraSelf(self).GetProjectionMatrix();
}

void Camera_CopyFrom(ScriptingObjectPtr self, ScriptingObjectPtr other)
{
    Camera& camera = CameraSelf(self);
    Camera* source = CameraOptionalArgument<Camera>(other);
    // An object that isn't a Camera also arrives here as null, so it logs the same error. The
    // target camera is left as it was.
    if (source == nullptr)
    {
        KORVA_ERROR("Camera to copy from must not be null");
        return;
    }
    camera.CopyFrom(*source);
}

// In the conversions that take an eye index, it is handed to the camera as it came, with no range
// check here. Screen to viewport is the one conversion that needs no eye.
void Camera_WorldToScreenPoint(ScriptingObjectPtr self, const Vector3f* position, int32_t eye, Vector3f* out)
{
    *out = CameraSelf(self).WorldToScreenPoint(*position, eye);
}
void Camera_WorldToViewportPoint(ScriptingObjectPtr self, const Vector3f* position, int32_t eye, Vector3f* out)
{
    *out = CameraSelf(self).WorldToViewportPoint(*position, eye);
}
void Camera_ScreenToViewportPoint(ScriptingObjectPtr self, const Vector3f* position, Vector3f* out)
{
    *out = CameraSelf(self).ScreenToViewportPoint(*position);
}
void Camera_ScreenToWorldPoint(ScriptingObjectPtr self, const Vector3f* position, int32_t eye, Vector3f* out)
{
    *out = CameraSelf(self).ScreenToWorldPoint(*position, eye);
}
void Camera_ViewportToWorldPoint(ScriptingObjectPtr self, const Vector3f* position, int32_t eye, Vector3f* out)
{
    *out = CameraSelf(self).ViewportToWorldPoint(*position, eye);
}
void Camera_ScreenPointToRay(ScriptingObjectPtr self, const Vector2f* position, int32_t eye, Ray* out)
{
    *out = CameraSelf(self).ScreenPointToRay(*position, eye);
}
void Camera_ViewportPointToRay(ScriptingObjectPtr self, const Vector2f* position, int32_t eye, Ray* out)
{
    *out = CameraSelf(self).ViewportPointToRay(*position, eye);
}

// The four corners go straight into the managed Vector3 array, whose elements have the engine's layout.
void Camera_CalculateFrustumCorners(ScriptingObjectPtr self, const Rectf* viewport, float z, int32_t eye,
                                    ScriptingArrayPtr corners)
{
    Camera& camera = CameraSelf(self);
    // Must come before the length is read. The cast is needed because the check takes an object
    // pointer and an array is passed.
    ScriptingCheckArgumentNotNull(reinterpret_cast<ScriptingObjectPtr>(corners), "outCorners");
    // The loop below always writes elements 0 to 3, so a shorter array would be written past its
    // end. A longer one is accepted: with 6 elements, 4 and 5 keep their values.
    if (ScriptingArrayLength(corners) < 4)
        RaiseArgumentException("The corner array needs at least 4 elements");
    // The corners are computed into a local array first and then copied one by one;
    // sizeof(Vector3f) is the stride used to find each managed element.
    Vector3f result[4];
    camera.CalculateFrustumCorners(*viewport, z, eye, result);
    for (uint32_t i = 0; i < 4; ++i)
        *static_cast<Vector3f*>(ScriptingArrayElementAddress(corners, i, sizeof(Vector3f))) = result[i];
}

// The layer-mask argument is not used: the camera's own culling and event masks choose the layers.
ScriptingObjectPtr Camera_RaycastTry(ScriptingObjectPtr self, const Ray* ray, float distance, int32_t)
{
    // The unnamed last parameter has to stay, because the function is called through an untyped
    // pointer and its parameter list must match what the script side passes.
    return GetOrCreateScriptingWrapper(CameraSelf(self).RaycastTry(*ray, distance));
}
ScriptingObjectPtr Camera_RaycastTry2D(ScriptingObjectPtr self, const Ray* ray, float distance, int32_t)
{
    return GetOrCreateScriptingWrapper(CameraSelf(self).RaycastTry2D(*ray, distance));
}

ScriptingObjectPtr Camera_GetMain()
{
    return GetOrCreateScriptingWrapper(FindMainCamera());
}

ScriptingObjectPtr Camera_GetCurrent()
{
    // The render manager may not exist, and then the answer is null, the same as when it has no
    // current camera.
    RenderManager* manager = GetRenderManagerPtr();
    return GetOrCreateScriptingWrapper(manager != nullptr ? manager->GetCurrentCamera() : nullptr);
}

bool Camera_GetStereoEnabled(ScriptingObjectPtr self)
{
    return CameraSelf(self).GetStereoEnabled();
}
int32_t Camera_GetStereoActiveEye(ScriptingObjectPtr self)
{
    // The active eye comes from the graphics device's flags, not from the camera, and is read only
    // when this camera has stereo enabled. Otherwise the answer is 2, whatever the device holds.
    return CameraSelf(self).GetStereoEnabled() ? GetGfxDevice().GetDeviceFlags().stereoActiveEye : 2;
}

void Camera_GetStereoViewMatrix(ScriptingObjectPtr self, int32_t eye, Matrix4x4f* out)
{
    *out = CameraSelf(self).GetStereoViewMatrix(eye);
}
void Camera_GetStereoProjectionMatrix(ScriptingObjectPtr self, int32_t eye, Matrix4x4f* out)
{
    *out = CameraSelf(self).GetStereoProjectionMatrix(eye);
}

// The count can change between this call and Camera_GetAllCamerasImpl, which therefore takes its
// own count and copes with an array that is too short or too long.
int32_t Camera_GetAllCamerasCount()
{
    return Camera::GetAllCamerasCount();
}

// Elements after the cameras written keep their values.
int32_t Camera_GetAllCamerasImpl(ScriptingArrayPtr cameras)
{
    // A null array has to be caught before its length is read on the next line.
    ScriptingCheckArgumentNotNull(reinterpret_cast<ScriptingObjectPtr>(cameras), "cam");
    const int capacity = static_cast<int>(ScriptingArrayLength(cameras));
    // Holds borrowed camera pointers for the length of this call only; the cameras are not owned
    // by it.
    dynamic_array<Camera*> found(kMemTempAlloc);
    // The elements start out uninitialized, which is fine because only the first "written" of them
    // are read below.
    found.resize_uninitialized(static_cast<size_t>(Camera::GetAllCamerasCount()));
    // The smaller of the two sizes guards both arrays. With 5 cameras and room for 3, at most 3
    // are asked for; with room for 8, at most 5 are, and elements 5 to 7 of the managed array stay
    // untouched.
    const int written = Camera::GetAllCameras(found.data(), std::min(capacity, static_cast<int>(found.size())));
    for (int i = 0; i < written; ++i)
        ScriptingArraySetElement(cameras, static_cast<uint32_t>(i), GetOrCreateScriptingWrapper(found[i]));
    // Callers need this number to know how many leading elements are valid, as it can be less than
    // the array's length.
    return written;
}

// A null shader, or an object of another type, is passed on to the camera as nullptr with no error
// here.
void Camera_RenderWithShader(ScriptingObjectPtr self, ScriptingObjectPtr shader, ScriptingStringPtr tag)
{
    Camera& camera = CameraSelf(self);
    ScriptingStringArgument replacementTag(tag);
    // The converted string lives until the end of this statement, so the c_str() pointer holds for
    // the whole call. Keeping that pointer in a variable of its own could leave it dangling.
    camera.RenderWithShader(CameraOptionalArgument<Shader>(shader), replacementTag.ToCoreString().c_str());
}

// "KorvaEngine.GUILayer::HitTest_Injected": the element under a screen position, or null.
ScriptingObjectPtr GUILayer_HitTest(ScriptingObjectPtr self, const Vector2f* position)
{
    // Self is a GUILayer here, not a Camera, so CameraSelf can't be used.
    GUILayer& layer = ScriptingGetSelf<GUILayer>(self);
    return GetOrCreateScriptingWrapper(layer.HitTest(*position));
}

// The name must be a string literal, since it is joined to the prefix at compile time: "get_depth"
// becomes "KorvaEngine.Camera::get_depth". The cast to const void* drops the function's type, so
// the compiler can't notice a signature that differs from the script side's declaration.
#define KORVA_CAMERA_BINDING(name, function)                                                                                     \
    {                                                                                                                            \
        "KorvaEngine.Camera::" name, reinterpret_cast<const void*>(&function)                                                    \
    }
// A camera function above is reachable from scripts only through its row here, so a new one needs
// both. The text must match the script-side name exactly, including "_Injected" where a struct is
// passed by pointer.
const ScriptingBinding kCameraBindings[] = {
    KORVA_CAMERA_BINDING("get_nearClipPlane", Camera_GetNearClipPlane),
    KORVA_CAMERA_BINDING("get_farClipPlane", Camera_GetFarClipPlane),
    KORVA_CAMERA_BINDING("get_fieldOfView", Camera_GetFieldOfView),
    KORVA_CAMERA_BINDING("get_depth", Camera_GetDepth),
    KORVA_CAMERA_BINDING("get_aspect", Camera_GetAspect),
    KORVA_CAMERA_BINDING("get_cullingMask", Camera_GetCullingMask),
    KORVA_CAMERA_BINDING("set_cullingMask", Camera_SetCullingMask),
    KORVA_CAMERA_BINDING("get_eventMask", Camera_GetEventMask),
    KORVA_CAMERA_BINDING("get_clearFlags", Camera_GetClearFlags),
    KORVA_CAMERA_BINDING("set_clearFlags", Camera_SetClearFlags),
    KORVA_CAMERA_BINDING("get_depthTextureMode", Camera_GetDepthTextureMode),
    KORVA_CAMERA_BINDING("set_depthTextureMode", Camera_SetDepthTextureMode),
    KORVA_CAMERA_BINDING("get_pixelRect_Injected", Camera_GetPixelRect),
    KORVA_CAMERA_BINDING("get_targetTexture", Camera_GetTargetTexture),
    KORVA_CAMERA_BINDING("set_targetTexture", Camera_SetTargetTexture),
    KORVA_CAMERA_BINDING("get_targetDisplay", Camera_GetTargetDisplay),
    KORVA_CAMERA_BINDING("get_worldToCameraMatrix_Injected", Camera_GetWorldToCameraMatrix),
    KORVA_CAMERA_BINDING("get_projectionMatrix_Injected", Camera_GetProjectionMatrix),
    KORVA_CAMERA_BINDING("CopyFrom", Camera_CopyFrom),
    KORVA_CAMERA_BINDING("WorldToScreenPoint_Injected", Camera_WorldToScreenPoint),
    KORVA_CAMERA_BINDING("WorldToViewportPoint_Injected", Camera_WorldToViewportPoint),
    KORVA_CAMERA_BINDING("ScreenToViewportPoint_Injected", Camera_ScreenToViewportPoint),
    KORVA_CAMERA_BINDING("ScreenToWorldPoint_Injected", Camera_ScreenToWorldPoint),
    KORVA_CAMERA_BINDING("ViewportToWorldPoint_Injected", Camera_ViewportToWorldPoint),
    KORVA_CAMERA_BINDING("ScreenPointToRay_Injected", Camera_ScreenPointToRay),
    KORVA_CAMERA_BINDING("ViewportPointToRay_Injected", Camera_ViewportPointToRay),
    KORVA_CAMERA_BINDING("CalculateFrustumCornersInternal_Injected", Camera_CalculateFrustumCorners),
    KORVA_CAMERA_BINDING("RaycastTry_Injected", Camera_RaycastTry),
    KORVA_CAMERA_BINDING("RaycastTry2D_Injected", Camera_RaycastTry2D),
    KORVA_CAMERA_BINDING("get_main", Camera_GetMain),
    KORVA_CAMERA_BINDING("get_current", Camera_GetCurrent),
    KORVA_CAMERA_BINDING("get_stereoEnabled", Camera_GetStereoEnabled),
    KORVA_CAMERA_BINDING("get_stereoActiveEye", Camera_GetStereoActiveEye),
    KORVA_CAMERA_BINDING("GetStereoViewMatrix_Injected", Camera_GetStereoViewMatrix),
    KORVA_CAMERA_BINDING("GetStereoProjectionMatrix_Injected", Camera_GetStereoProjectionMatrix),
    KORVA_CAMERA_BINDING("GetAllCamerasCount", Camera_GetAllCamerasCount),
    KORVA_CAMERA_BINDING("GetAllCamerasImpl", Camera_GetAllCamerasImpl),
    KORVA_CAMERA_BINDING("RenderWithShader", Camera_RenderWithShader),
};
#undef KORVA_CAMERA_BINDING
} // namespace

void RegisterCameraBindings()
{
    RegisterBindings(kCameraBindings);
    // Registered on its own because the table's macro puts the Camera class prefix before each
    // name.
    RegisterBinding("KorvaEngine.GUILayer::HitTest_Injected", reinterpret_cast<const void*>(&GUILayer_HitTest));
}
