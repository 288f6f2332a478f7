// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// KorvaEngine.Camera: the script face of the engine's camera component. Every member is a binding wrapper (the
// camera mathematics is native); the managed side supplies the default eye of the one-point conversions, drops
// z of three-dimensional screen points given to the ray builders and checks the arrays of GetAllCameras and
// CalculateFrustumCorners. Render textures and shaders are typed as Object until those script classes exist.
// Instance members raise NullReferenceException on a destroyed camera. Main thread.
#pragma once

#include <cstdint>

#include "Managed/KorvaEngine/CoreModule/Behaviour.h"
#include "Managed/KorvaEngine/CoreModule/Matrix4x4.h"
#include "Managed/KorvaEngine/CoreModule/Ray.h"
#include "Managed/KorvaEngine/CoreModule/Rect.h"
#include "Managed/KorvaEngine/CoreModule/Vector2.h"
#include "Managed/KorvaEngine/CoreModule/Vector3.h"

struct VelmirArray;
struct VelmirDelegate;
struct VelmirString;

namespace KorvaEngine
{
struct CommandBuffer;
struct GameObject;

struct Camera : Behaviour
{
    // Camera/MonoOrStereoscopicEye: 0 left, 1 right, 2 the mono camera (the default of the conversions).
    enum MonoOrStereoscopicEye : int32_t
    {
        kEyeLeft = 0,
        kEyeRight = 1,
        kEyeMono = 2,
    };
    // Camera/StereoscopicEye: 0 left, 1 right.
    enum StereoscopicEye : int32_t
    {
    };

    // Callbacks around each camera's work (one camera argument), called by the engine through the Fire entry
    // points; null at start and filled by nothing in the API.
    static VelmirDelegate* s_OnPreCull;
    static VelmirDelegate* s_OnPreRender;
    static VelmirDelegate* s_OnPostRender;
    static void FireOnPreCull(Camera* camera);
    static void FireOnPreRender(Camera* camera);
    static void FireOnPostRender(Camera* camera);

    float get_nearClipPlane();
    float get_farClipPlane();
    float get_fieldOfView();
    float get_depth();
    float get_aspect();
    int32_t get_cullingMask();
    void set_cullingMask(int32_t value);
    int32_t get_eventMask();
    int32_t get_clearFlags();
    void set_clearFlags(int32_t value);
    int32_t get_depthTextureMode();
    void set_depthTextureMode(int32_t value);
    Rect get_pixelRect();
    Object* get_targetTexture();
    void set_targetTexture(Object* value);
    int32_t get_targetDisplay();
    Matrix4x4 get_worldToCameraMatrix();
    Matrix4x4 get_projectionMatrix();
    bool get_stereoEnabled();
    int32_t get_stereoActiveEye();
    Matrix4x4 GetStereoViewMatrix(StereoscopicEye eye);
    Matrix4x4 GetStereoProjectionMatrix(StereoscopicEye eye);
    void CopyFrom(Camera* other);
    void RenderWithShader(Object* shader, VelmirString* replacementTag);

    Vector3 WorldToScreenPoint(Vector3 position, MonoOrStereoscopicEye eye);
    Vector3 WorldToScreenPoint(Vector3 position) { return WorldToScreenPoint(position, kEyeMono); }
    Vector3 WorldToViewportPoint(Vector3 position, MonoOrStereoscopicEye eye);
    Vector3 WorldToViewportPoint(Vector3 position) { return WorldToViewportPoint(position, kEyeMono); }
    Vector3 ScreenToViewportPoint(Vector3 position);
    Vector3 ScreenToWorldPoint(Vector3 position, MonoOrStereoscopicEye eye);
    Vector3 ScreenToWorldPoint(Vector3 position) { return ScreenToWorldPoint(position, kEyeMono); }
    Vector3 ViewportToWorldPoint(Vector3 position, MonoOrStereoscopicEye eye);
    Vector3 ViewportToWorldPoint(Vector3 position) { return ViewportToWorldPoint(position, kEyeMono); }
    Ray ScreenPointToRay(Vector2 position, MonoOrStereoscopicEye eye);
    Ray ScreenPointToRay(Vector3 position, MonoOrStereoscopicEye eye)
    {
        return ScreenPointToRay(Vector2(position.x, position.y), eye);
    }
    Ray ScreenPointToRay(Vector3 position) { return ScreenPointToRay(position, kEyeMono); }
    Ray ViewportPointToRay(Vector2 position, MonoOrStereoscopicEye eye);
    Ray ViewportPointToRay(Vector3 position, MonoOrStereoscopicEye eye)
    {
        return ViewportPointToRay(Vector2(position.x, position.y), eye);
    }
    Ray ViewportPointToRay(Vector3 position) { return ViewportPointToRay(position, kEyeMono); }
    GameObject* RaycastTry(Ray ray, float distance, int32_t layerMask);
    GameObject* RaycastTry2D(Ray ray, float distance, int32_t layerMask);
    /// Writes the four corners into `outCorners`: null raises ArgumentNullException, fewer than four elements
    /// ArgumentException.
    void CalculateFrustumCorners(Rect viewport, float z, MonoOrStereoscopicEye eye, VelmirArray* outCorners);

    static Camera* get_main();
    /// The render manager's current camera (the one rendering now), or null.
    static Camera* get_current();
    static int32_t get_allCamerasCount() { return GetAllCamerasCount(); }
    /// A new array of every camera of the render manager's lists.
    static VelmirArray* get_allCameras();
    static int32_t GetAllCamerasCount();
    /// Fills `cameras` from index 0: null raises NullReferenceException, an array shorter than the camera count
    /// ArgumentException. Returns the number written.
    static int32_t GetAllCameras(VelmirArray* cameras);

    // Command buffers at rendering events (CommandBuffer.cpp): NullReferenceException for a null buffer.
    void AddCommandBuffer(int32_t event, CommandBuffer* buffer);
    void RemoveCommandBuffer(int32_t event, CommandBuffer* buffer);
    void RemoveCommandBuffers(int32_t event);
    void RemoveAllCommandBuffers();
    int32_t get_commandBufferCount();
};
static_assert(sizeof(Camera) == sizeof(Object));
} // namespace KorvaEngine
