// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Camera/CameraCullingParameters.h"

#include <algorithm>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Math/EulerAngles.h"
#include "Runtime/Modules/ModuleInterfaces.h"
#include "Runtime/Modules/VRDevice.h"
#include "Runtime/Settings/GraphicsSettings.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/Transform/Transform.h"

namespace
{
constexpr float kCullingParametersEpsilon = 1e-5f;

Vector3f CullingNormalizedOrZero(const Vector3f& v)
{
    // Vectors no longer than the epsilon become zero instead of being divided, so a degenerate
    // direction gives neither infinity nor NaN.
    const float length = Magnitude(v);
    return length > kCullingParametersEpsilon ? v / length : Vector3f(0.0f, 0.0f, 0.0f);
}

// A frustum corner of normalised device point (x, y, z) through the inverse culling matrix.
Vector3f CullingFrustumCorner(const Matrix4x4f& inverse, float x, float y, float z)
{
    // The homogeneous w comes from the inverse's bottom row and is worked out apart from the
    // point; a zero w leaves the point undivided.
    const float w = inverse.Get(3, 0) * x + inverse.Get(3, 1) * y + inverse.Get(3, 2) * z + inverse.Get(3, 3);
    const Vector3f point = inverse.MultiplyPoint3(Vector3f(x, y, z));
    return w != 0.0f ? point / w : point;
}

// The view-projection a level-of-detail test uses when the culling matrix is no plain perspective from the camera.
Matrix4x4f CullingLensViewProjection(const Camera& camera, float zNear, float zFar, const Matrix4x4f& view)
{
    // Built from field of view and aspect rather than the camera's own projection matrix, so an
    // oblique or shifted projection does not carry over.
    Matrix4x4f projection = camera.CalculateProjectionMatrix(zNear, zFar, camera.GetFieldOfView(), camera.GetAspect());
    projection.MultiplyBy(view);
    return projection;
}
} // namespace

bool GetCameraCullingParameters(Camera& camera, bool stereoAware, CameraCullingParameters& out)
{
    // Leaving here, before a matrix is replaced or a field written, is what keeps both the camera
    // and `out` unchanged on failure.
    if (!camera.IsValidToRender())
        return false;
    // Combined culling: one frustum of the VR device holding both eyes, culled with the camera's own matrices
    // replaced for the fill and put back afterwards.
    IVRDevice* device = GetVRDevice();
    const bool combined = stereoAware && device != nullptr && camera.GetSinglePassStereoAllowed();
    CameraMatrixState savedMatrices;
    float separation = 0.0f;
    if (combined)
    {
        savedMatrices = camera.GetMatrixState();
        Matrix4x4f view, projection;
        device->CameraWillCull(camera, view, projection);
        if (!device->GetSeparation(separation))
            separation = camera.GetStereoSeparation();
        camera.SetWorldToCameraMatrix(view);
        camera.SetProjectionMatrix(projection);
    }

    // Runs while the replaced matrices are in place, so in the combined case the base parameters
    // describe the frustum of both eyes.
    camera.CalculateCullingParameters(out.base);
    out.farClip = camera.GetFar();
    out.reserved = 0.0f;
    out.flags = kCameraCullingLights | kCameraCullingReflectionProbes;
    out.identityCullingMask = camera.GetCullingMask();
    out.identityInstanceID = camera.GetInstanceID();
    out.identityReserved = 0;
    if (combined)
    {
        out.flags |= kCameraCullingStereoCombined;
        out.stereoSeparation = separation;
        out.combinedView = camera.GetWorldToCameraMatrix();
        out.combinedProjection = camera.GetProjectionMatrix();
        // The combined matrices are copied out before this restore; from here on the camera
        // answers with its own again, which is why the later steps take them from `out`.
        camera.SetMatrixState(savedMatrices);
    }

    out.cullingMask = camera.GetCullingMask();
    out.sceneMask = 0x8000000000000000ull;
    out.pixelRect = camera.GetScreenViewportRect();
    const Matrix4x4f cameraToWorld = camera.GetCameraToWorldMatrix();
    out.forward = CullingNormalizedOrZero(-cameraToWorld.GetAxisZ());
    out.projectionNear = camera.GetProjectionNear();
    out.projectionFar = camera.GetProjectionFar();
    out.cameraNear = camera.GetNear();
    out.cameraFar = camera.GetFar();
    out.aspect = camera.GetAspect();

    if (combined)
    {
        out.view = out.combinedView;
        out.cullingMatrix = out.combinedProjection;
        out.cullingMatrix.MultiplyBy(out.combinedView);
    }
    else
    {
        out.view = camera.GetWorldToCameraMatrix();
        out.cullingMatrix = camera.GetCullingMatrix();
    }
    Matrix4x4f::InvertFull(out.view, out.inverseView);
    Matrix4x4f::InvertFull(out.cullingMatrix, out.inverseLODMatrix);

    const GameObject* object = camera.GetGameObjectPtr();
    const Transform* transform =
        object != nullptr ? static_cast<const Transform*>(object->FindComponentOfType(TypeOf<Transform>())) : nullptr;
    if (transform != nullptr)
    {
        // World up is taken into camera space, stripped of its part along the view axis and turned
        // back, giving an up at right angles to the view that ignores roll. Looking straight up or
        // down leaves nothing, so up and right both become zero.
        Vector3f localUp = transform->InverseTransformDirection(Vector3f(0.0f, 1.0f, 0.0f));
        localUp.z = 0.0f;
        out.up = CullingNormalizedOrZero(transform->TransformDirection(localUp));
        out.cameraForward = transform->TransformDirection(Vector3f(0.0f, 0.0f, 1.0f));
        out.right = CullingNormalizedOrZero(Cross(out.up, out.cameraForward));
        out.eulerAngles = QuaternionToEuler(transform->GetRotation(), kOrderZXY);
    }

    // Level of detail: the culling matrix serves when each near corner, pushed out from the camera position by
    // far / near, lands on its far corner.
    out.lodMatrix = out.cullingMatrix;
    const Vector3f position = cameraToWorld.GetPosition();
    // With near 0.5 and far 100 the ratio is 200, so a near corner offset of (0.25, 0.25, 0.5) is
    // pushed to (50, 50, 100). A near of 0 gives ratio 0, which leaves the pushed point at the
    // camera position.
    const float ratio = out.projectionNear != 0.0f ? out.projectionFar / out.projectionNear : 0.0f;
    const float cornerSigns[4][2] = {{-1.0f, -1.0f}, {-1.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, -1.0f}};
    for (const auto& sign : cornerSigns)
    {
        const Vector3f nearCorner = CullingFrustumCorner(out.inverseLODMatrix, sign[0], sign[1], -1.0f);
        const Vector3f farCorner = CullingFrustumCorner(out.inverseLODMatrix, sign[0], sign[1], 1.0f);
        const Vector3f pushed = position + (nearCorner - position) * ratio;
        // Both sides are squared, so 0.01 allows a miss of a tenth of the near-to-far edge: 10
        // units on an edge of 100.
        if (SqrMagnitude(pushed - farCorner) > 0.01f * SqrMagnitude(farCorner - nearCorner))
        {
            // One failing corner is enough. The inverse is replaced along with the matrix to keep
            // the two a pair, and the loop has to stop because further corners would be read from
            // the new inverse.
            out.lodMatrix = CullingLensViewProjection(camera, camera.GetNear(), camera.GetFar(), out.view);
            Matrix4x4f::InvertFull(out.lodMatrix, out.inverseLODMatrix);
            break;
        }
    }
    out.lodViewProjection = CullingLensViewProjection(camera, out.projectionNear, out.projectionFar, out.view);

    // Shadows reach no further than the quality level's distance under the built-in render loops.
    out.shadowDistance = camera.GetFar();
    const GraphicsSettings* graphics = GetGraphicsSettingsPtr();
    const QualitySettings* quality = GetQualitySettingsPtr();
    // With a custom render pipeline set, or no quality settings, the distance stays at the
    // camera's far clip.
    if ((graphics == nullptr || graphics->GetCustomRenderPipeline() == kInstanceIDNone) && quality != nullptr)
        out.shadowDistance = std::min(out.shadowDistance, quality->GetShadowDistance());
    ExtractProjectionPlanes(out.lodMatrix, out.shadowCullingPlanes);
    // Replaces the sixth plane with one facing back at the camera, `shadowDistance` ahead of it.
    // At z = 10 looking along +z with distance 50, the constant is 10 + 50 = 60 and the plane
    // passes through z = 60. This has to precede the copy below so that both halves hold it.
    out.shadowCullingPlanes[5] = Plane(-out.forward, Dot(out.forward, position) + out.shadowDistance);
    for (int i = 0; i < 6; ++i)
        out.shadowCullingPlanes[6 + i] = out.shadowCullingPlanes[i];

    const float* distances = camera.GetLayerCullDistances();
    std::copy(distances, distances + Camera::kLayerCount, out.layerCullDistances);
    out.layerCullSpherical = camera.GetLayerCullSpherical();
    for (int eye = 0; eye < 2; ++eye)
        out.stereoView[eye] = camera.GetStereoEnabled() ? camera.GetStereoViewMatrix(eye) : out.view;
    return true;
}
