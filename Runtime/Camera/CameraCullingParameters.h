// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The record a camera fills before it culls the scene: the matrices and planes renderers, lights and shadow
// casters are tested against, the level-of-detail inputs, the layer cull distances and the stereo data. Filled on
// the main thread; read by culling jobs afterwards.
#pragma once

#include <cstdint>

#include "Runtime/Camera/CullResults.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector3.h"

class Camera;

// CameraCullingParameters::flags bits: those of the cull request (CullResults.h). A camera's own culling always
// culls lights and reflection probes.
enum CameraCullingFlags : uint32_t
{
    kCameraCullingLights = kCullLights,
    kCameraCullingReflectionProbes = kCullReflectionProbes,
    kCameraCullingStereoCombined = 1u << 4,
};

struct CameraCullingParameters
{
    uint32_t cullingMask = 0;
    uint64_t sceneMask = 0x8000000000000000ull;
    // Culling matrix, camera position, culling planes and layer distances, as the camera's own culling set-up.
    SceneCullingParameters base;
    float farClip = 0.0f;
    uint32_t flags = 0;
    float reserved = 0.0f;
    Rectf pixelRect;
    Vector3f forward = Vector3f(0, 0, 0); // the negated, normalised z axis of camera-to-world
    float projectionNear = 0.0f;
    float projectionFar = 0.0f;
    float cameraNear = 0.0f;
    float cameraFar = 0.0f;
    float aspect = 0.0f;
    Matrix4x4f inverseView = Matrix4x4f::identity;
    Matrix4x4f cullingMatrix = Matrix4x4f::identity;
    Matrix4x4f inverseLODMatrix = Matrix4x4f::identity;
    // The culling matrix, unless the frustum is not a plain perspective from the camera position (an oblique
    // projection, a shifted lens): then a view-projection from the clip planes, field of view and aspect.
    Matrix4x4f lodMatrix = Matrix4x4f::identity;
    Matrix4x4f lodViewProjection = Matrix4x4f::identity;
    Matrix4x4f stereoView[2] = {Matrix4x4f::identity, Matrix4x4f::identity};
    Matrix4x4f view = Matrix4x4f::identity;
    Vector3f up = Vector3f(0, 0, 0);
    Vector3f right = Vector3f(0, 0, 0);
    Vector3f cameraForward = Vector3f(0, 0, 0);
    Vector3f eulerAngles = Vector3f(0, 0, 0);
    float shadowDistance = 0.0f;
    // The six shadow culling planes, then the same six again.
    Plane shadowCullingPlanes[12];
    float layerCullDistances[32] = {};
    bool layerCullSpherical = false;
    // The identity triple {culling mask, camera instance ID, 0}.
    uint32_t identityCullingMask = 0;
    int32_t identityInstanceID = 0;
    int32_t identityReserved = 0;
    // Stereo combined culling only.
    Matrix4x4f combinedView = Matrix4x4f::identity;
    Matrix4x4f combinedProjection = Matrix4x4f::identity;
    float stereoSeparation = 0.0f;
};

/// Fills `out` for `camera`; false with `out` untouched when the camera is not valid to render. `stereoAware`
/// asks for combined culling of both eyes (the VR device's frustum holding both) where the camera may render both
/// in one pass; the camera's matrices are replaced during the fill and put back.
bool GetCameraCullingParameters(Camera& camera, bool stereoAware, CameraCullingParameters& out);
