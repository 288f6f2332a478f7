// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/KorvaEngine/CoreModule/Camera.h"

#include "Managed/KorvaEngine/CoreModule/Binding.h"
#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/ManagedExceptions.h"
#include "Platform/Velmir/BaseLibrary/VelmirDelegate.h"
#include "Platform/Velmir/VelmirArray.h"
#include "Platform/Velmir/VelmirException.h"

namespace KorvaEngine
{
// One slot for each stage, shared by all cameras. Null means that nobody listens, and the matching
// Fire method then does nothing.
VelmirDelegate* Camera::s_OnPreCull = nullptr;
VelmirDelegate* Camera::s_OnPreRender = nullptr;
VelmirDelegate* Camera::s_OnPostRender = nullptr;

namespace
{
// Calls a camera callback slot when it is set; its managed exception propagates.
void CameraFireCallback(VelmirDelegate* callback, Camera* camera)
{
    if (callback == nullptr)
        return;
    // The delegate gets one argument, the camera whose stage is being announced; the reference
    // itself goes into the array, not the address of a variable holding it.
    void* arguments[] = {camera};
    VelmirException* exception = nullptr;
    // An exception thrown by the callback comes back through the last argument, so it must be
    // tested after the call or it would be lost without a trace.
    VelmirDelegateInvoke(callback, arguments, &exception);
    if (exception != nullptr)
        VelmirRaiseException(exception);
}
} // namespace

// The slot is read at the time of the call, so a delegate replaced between two cameras takes
// effect from the next one.
void Camera::FireOnPreCull(Camera* camera)
{
    CameraFireCallback(s_OnPreCull, camera);
}
void Camera::FireOnPreRender(Camera* camera)
{
    CameraFireCallback(s_OnPreRender, camera);
}
void Camera::FireOnPostRender(Camera* camera)
{
    CameraFireCallback(s_OnPostRender, camera);
}

float Camera::get_nearClipPlane()
{
    // The wrapper is a static of the method, so every camera shares one resolved function, and the
    // name is first looked up when the property is first read. The camera itself travels as the
    // explicit first argument.
    static Binding<float(Camera*)> s_Binding("KorvaEngine.Camera::get_nearClipPlane()");
    return s_Binding(this);
}
float Camera::get_farClipPlane()
{
    static Binding<float(Camera*)> s_Binding("KorvaEngine.Camera::get_farClipPlane()");
    return s_Binding(this);
}
float Camera::get_fieldOfView()
{
    static Binding<float(Camera*)> s_Binding("KorvaEngine.Camera::get_fieldOfView()");
    return s_Binding(this);
}
float Camera::get_depth()
{
    static Binding<float(Camera*)> s_Binding("KorvaEngine.Camera::get_depth()");
    return s_Binding(this);
}
float Camera::get_aspect()
{
    static Binding<float(Camera*)> s_Binding("KorvaEngine.Camera::get_aspect()");
    return s_Binding(this);
}
int32_t Camera::get_cullingMask()
{
    static Binding<int32_t(Camera*)> s_Binding("KorvaEngine.Camera::get_cullingMask()");
    return s_Binding(this);
}
void Camera::set_cullingMask(int32_t value)
{
    // The template arguments must agree with the native function's real signature: the pointer
    // found by name is cast to this type, and the compiler cannot notice a mismatch.
    static Binding<void(Camera*, int32_t)> s_Binding("KorvaEngine.Camera::set_cullingMask(System.Int32)");
    s_Binding(this, value);
}
int32_t Camera::get_eventMask()
{
    static Binding<int32_t(Camera*)> s_Binding("KorvaEngine.Camera::get_eventMask()");
    return s_Binding(this);
}
int32_t Camera::get_clearFlags()
{
    static Binding<int32_t(Camera*)> s_Binding("KorvaEngine.Camera::get_clearFlags()");
    return s_Binding(this);
}
void Camera::set_clearFlags(int32_t value)
{
    // The name text spells the managed enumeration, while the value crosses as a plain 32-bit
    // integer; the number is not checked against the enumeration here.
    static Binding<void(Camera*, int32_t)> s_Binding("KorvaEngine.Camera::set_clearFlags(KorvaEngine.CameraClearFlags)");
    s_Binding(this, value);
}
int32_t Camera::get_depthTextureMode()
{
    static Binding<int32_t(Camera*)> s_Binding("KorvaEngine.Camera::get_depthTextureMode()");
    return s_Binding(this);
}
void Camera::set_depthTextureMode(int32_t value)
{
    static Binding<void(Camera*, int32_t)> s_Binding("KorvaEngine.Camera::set_depthTextureMode(KorvaEngine.DepthTextureMode)");
    s_Binding(this, value);
}
Rect Camera::get_pixelRect()
{
    static Binding<void(Camera*, Rect*)> s_Binding("KorvaEngine.Camera::get_pixelRect_Injected(KorvaEngine.Rect&)");
    // Zeroed first, so that the caller gets an empty rectangle rather than stack leftovers if the
    // native side returns without writing.
    Rect result{};
    s_Binding(this, &result);
    return result;
}
Object* Camera::get_targetTexture()
{
    // The result is typed only as Object, although the setter's binding name asks for a
    // RenderTexture; a caller that needs the texture's own members has to convert it.
    static Binding<Object*(Camera*)> s_Binding("KorvaEngine.Camera::get_targetTexture()");
    return s_Binding(this);
}
void Camera::set_targetTexture(Object* value)
{
    // The reference is passed on unchecked, so null reaches the native setter too.
    static Binding<void(Camera*, Object*)> s_Binding("KorvaEngine.Camera::set_targetTexture(KorvaEngine.RenderTexture)");
    s_Binding(this, value);
}
int32_t Camera::get_targetDisplay()
{
    static Binding<int32_t(Camera*)> s_Binding("KorvaEngine.Camera::get_targetDisplay()");
    return s_Binding(this);
}
Matrix4x4 Camera::get_worldToCameraMatrix()
{
    static Binding<void(Camera*, Matrix4x4*)> s_Binding(
        "KorvaEngine.Camera::get_worldToCameraMatrix_Injected(KorvaEngine.Matrix4x4&)");
    // The local lives until the native call has returned, which is as long as its address is
    // needed; the caller receives a copy of the matrix.
    Matrix4x4 result{};
    s_Binding(this, &result);
    return result;
}
Matrix4x4 Camera::get_projectionMatrix()
{
    static Binding<void(Camera*, Matrix4x4*)> s_Binding(
        "KorvaEngine.Camera::get_projectionMatrix_Injected(KorvaEngine.Matrix4x4&)");
    Matrix4x4 result{};
    s_Binding(this, &result);
    return result;
}
bool Camera::get_stereoEnabled()
{
    static Binding<bool(Camera*)> s_Binding("KorvaEngine.Camera::get_stereoEnabled()");
    return s_Binding(this);
}
int32_t Camera::get_stereoActiveEye()
{
    static Binding<int32_t(Camera*)> s_Binding("KorvaEngine.Camera::get_stereoActiveEye()");
    return s_Binding(this);
}
Matrix4x4 Camera::GetStereoViewMatrix(StereoscopicEye eye)
{
    // A nested managed type is written with a slash after its outer class, hence
    // Camera/StereoscopicEye.
    static Binding<void(Camera*, int32_t, Matrix4x4*)> s_Binding(
        "KorvaEngine.Camera::GetStereoViewMatrix_Injected(KorvaEngine.Camera/StereoscopicEye,KorvaEngine.Matrix4x4&)");
    Matrix4x4 result{};
    // The eye converts implicitly to the int32_t of the signature, which works only while the
    // enumeration is unscoped.
    s_Binding(this, eye, &result);
    return result;
}
Matrix4x4 Camera::GetStereoProjectionMatrix(StereoscopicEye eye)
{
    static Binding<void(Camera*, int32_t, Matrix4x4*)> s_Binding(
        "KorvaEngine.Camera::GetStereoProjectionMatrix_Injected(KorvaEngine.Camera/StereoscopicEye,KorvaEngine.Matrix4x4&)");
    Matrix4x4 result{};
    s_Binding(this, eye, &result);
    return result;
}
void Camera::CopyFrom(Camera* other)
{
    static Binding<void(Camera*, Camera*)> s_Binding("KorvaEngine.Camera::CopyFrom(KorvaEngine.Camera)");
    // The receiver goes first and the source second; both are Camera pointers, so swapping them
    // would still compile. A null source is not caught here.
    s_Binding(this, other);
}
void Camera::RenderWithShader(Object* shader, VelmirString* replacementTag)
{
    static Binding<void(Camera*, Object*, VelmirString*)> s_Binding(
        "KorvaEngine.Camera::RenderWithShader(KorvaEngine.Shader,System.String)");
    // Neither the shader nor the tag is checked before the call, so null values for them arrive at
    // the native function as they are.
    s_Binding(this, shader, replacementTag);
}

Vector3 Camera::WorldToScreenPoint(Vector3 position, MonoOrStereoscopicEye eye)
{
    // The two literals join into one name, so nothing, not even a space, may slip in at the seam.
    // The name shows position and result alike as Vector3&; only the C++ signature tells the
    // read-only input from the output.
    static Binding<void(Camera*, const Vector3*, int32_t, Vector3*)> s_Binding(
        "KorvaEngine.Camera::WorldToScreenPoint_Injected(KorvaEngine.Vector3&,KorvaEngine.Camera/"
        "MonoOrStereoscopicEye,KorvaEngine.Vector3&)");
    Vector3 result{};
    // The address is that of the by-value parameter, so the native function sees this call's copy
    // and the caller's vector cannot change.
    s_Binding(this, &position, eye, &result);
    return result;
}
Vector3 Camera::WorldToViewportPoint(Vector3 position, MonoOrStereoscopicEye eye)
{
    static Binding<void(Camera*, const Vector3*, int32_t, Vector3*)> s_Binding(
        "KorvaEngine.Camera::WorldToViewportPoint_Injected(KorvaEngine.Vector3&,KorvaEngine.Camera/"
        "MonoOrStereoscopicEye,KorvaEngine.Vector3&)");
    Vector3 result{};
    s_Binding(this, &position, eye, &result);
    return result;
}
Vector3 Camera::ScreenToViewportPoint(Vector3 position)
{
    // This conversion takes no eye, so its native signature is one argument shorter than those of
    // the other point conversions; the result pointer follows the position directly.
    static Binding<void(Camera*, const Vector3*, Vector3*)> s_Binding(
        "KorvaEngine.Camera::ScreenToViewportPoint_Injected(KorvaEngine.Vector3&,KorvaEngine.Vector3&)");
    Vector3 result{};
    s_Binding(this, &position, &result);
    return result;
}
Vector3 Camera::ScreenToWorldPoint(Vector3 position, MonoOrStereoscopicEye eye)
{
    static Binding<void(Camera*, const Vector3*, int32_t, Vector3*)> s_Binding(
        "KorvaEngine.Camera::ScreenToWorldPoint_Injected(KorvaEngine.Vector3&,KorvaEngine.Camera/"
        "MonoOrStereoscopicEye,KorvaEngine.Vector3&)");
    Vector3 result{};
    s_Binding(this, &position, eye, &result);
    return result;
}
Vector3 Camera::ViewportToWorldPoint(Vector3 position, MonoOrStereoscopicEye eye)
{
    static Binding<void(Camera*, const Vector3*, int32_t, Vector3*)> s_Binding(
        "KorvaEngine.Camera::ViewportToWorldPoint_Injected(KorvaEngine.Vector3&,KorvaEngine.Camera/"
        "MonoOrStereoscopicEye,KorvaEngine.Vector3&)");
    Vector3 result{};
    // The order of position, eye and result is fixed by the native signature, with the result
    // last.
    s_Binding(this, &position, eye, &result);
    return result;
}
Ray Camera::ScreenPointToRay(Vector2 position, MonoOrStereoscopicEye eye)
{
    // The position is a Vector2 here, unlike in the point conversions; the pointer type must stay
    // in step, since the native side reads through it.
    static Binding<void(Camera*, const Vector2*, int32_t, Ray*)> s_Binding(
        "KorvaEngine.Camera::ScreenPointToRay_Injected(KorvaEngine.Vector2&,KorvaEngine.Camera/"
        "MonoOrStereoscopicEye,KorvaEngine.Ray&)");
    Ray result{};
    s_Binding(this, &position, eye, &result);
    return result;
}
Ray Camera::ViewportPointToRay(Vector2 position, MonoOrStereoscopicEye eye)
{
    static Binding<void(Camera*, const Vector2*, int32_t, Ray*)> s_Binding(
        "KorvaEngine.Camera::ViewportPointToRay_Injected(KorvaEngine.Vector2&,KorvaEngine.Camera/"
        "MonoOrStereoscopicEye,KorvaEngine.Ray&)");
    Ray result{};
    s_Binding(this, &position, eye, &result);
    return result;
}
GameObject* Camera::RaycastTry(Ray ray, float distance, int32_t layerMask)
{
    // Only the ray crosses by address. The hit object is a reference, so it comes back as the
    // ordinary return value and needs no result local; distance and mask go by value.
    static Binding<GameObject*(Camera*, const Ray*, float, int32_t)> s_Binding(
        "KorvaEngine.Camera::RaycastTry_Injected(KorvaEngine.Ray&,System.Single,System.Int32)");
    return s_Binding(this, &ray, distance, layerMask);
}
GameObject* Camera::RaycastTry2D(Ray ray, float distance, int32_t layerMask)
{
    // The signature equals that of RaycastTry, so the binding name alone decides which of the two
    // native functions runs.
    static Binding<GameObject*(Camera*, const Ray*, float, int32_t)> s_Binding(
        "KorvaEngine.Camera::RaycastTry2D_Injected(KorvaEngine.Ray&,System.Single,System.Int32)");
    return s_Binding(this, &ray, distance, layerMask);
}
void Camera::CalculateFrustumCorners(Rect viewport, float z, MonoOrStereoscopicEye eye, VelmirArray* outCorners)
{
    // Both checks run before the binding is resolved, so a bad array is reported as an argument
    // error even when no native function is registered.
    if (outCorners == nullptr)
        VelmirRaiseException(VelmirExceptionArgumentNull("outCorners"));
    // Three elements raise and four pass; a longer array is accepted as well.
    if (VelmirArrayGetLength(outCorners) < 4)
        RaiseArgumentException("The corner array needs at least 4 elements");
    // The native function is registered under a name ending in Internal, unlike the public method.
    // It returns nothing: the caller's array is handed over to receive the corners.
    static Binding<void(Camera*, const Rect*, float, int32_t, VelmirArray*)> s_Binding(
        "KorvaEngine.Camera::CalculateFrustumCornersInternal_Injected(KorvaEngine.Rect&,System.Single,"
        "KorvaEngine.Camera/MonoOrStereoscopicEye,KorvaEngine.Vector3[])");
    s_Binding(this, &viewport, z, eye, outCorners);
}

Camera* Camera::get_main()
{
    // A static member has no self, so both the signature and the parameter list in the name are
    // empty.
    static Binding<Camera*()> s_Binding("KorvaEngine.Camera::get_main()");
    return s_Binding();
}
Camera* Camera::get_current()
{
    static Binding<Camera*()> s_Binding("KorvaEngine.Camera::get_current()");
    return s_Binding();
}
int32_t Camera::GetAllCamerasCount()
{
    static Binding<int32_t()> s_Binding("KorvaEngine.Camera::GetAllCamerasCount()");
    return s_Binding();
}
VelmirArray* Camera::get_allCameras()
{
    // The array is sized from the count at this moment, so with 3 cameras it gets 3 elements and
    // passes the length check in GetAllCameras exactly.
    VelmirArray* cameras = VelmirArrayNew(GetCoreModuleClasses().camera, static_cast<uintptr_t>(GetAllCamerasCount()));
    // The count is read again inside this call: had cameras been added since the allocation, it
    // would raise instead of handing over an array that is too short. The returned number is not
    // used.
    GetAllCameras(cameras);
    return cameras;
}
int32_t Camera::GetAllCameras(VelmirArray* cameras)
{
    // A null array raises a null reference exception here, not the argument exception that
    // CalculateFrustumCorners uses.
    if (cameras == nullptr)
        VelmirRaiseNullReferenceException();
    // The cast matches the unsigned array length. An array of 5 is accepted for 3 cameras, one of
    // 2 is refused before the native function sees it.
    if (VelmirArrayGetLength(cameras) < static_cast<uintptr_t>(GetAllCamerasCount()))
        RaiseArgumentException("The camera array holds fewer elements than there are cameras (Camera.allCamerasCount)");
    static Binding<int32_t(VelmirArray*)> s_Binding("KorvaEngine.Camera::GetAllCamerasImpl(KorvaEngine.Camera[])");
    // The native function's own number is returned, not the count compared above.
    return s_Binding(cameras);
}
} // namespace KorvaEngine
