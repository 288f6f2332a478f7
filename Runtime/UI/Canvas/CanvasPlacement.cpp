// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Screen-space placement: a root canvas of mode 0 covers its target display, one of mode 1 its camera's view at
// the plane distance. Values are written only when they differ, so an unchanged screen causes no transform
// change and no rectangle messages.
#include <cmath>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/UI/Canvas/Canvas.h"
#include "Runtime/UI/Canvas/CanvasManager.h"

namespace
{
// Fits a root canvas's rectangle to the surface it is drawn on. UpdateCanvasRectTransform works
// out the pixel size of the display or of the camera's viewport, divides it by the scale factor
// for the rectangle's size and puts the factor back through the scale. An overlay canvas is also
// centred there, while a camera canvas leaves position and rotation to PlaceInFrontOfCamera, which
// can run on its own as well. The update then descends into the child canvases.
constexpr float kCanvasAnchoredPositionEpsilon = 1e-8f;
constexpr float kCanvasCameraDistanceEpsilon = 1e-10f;
constexpr float kCanvasOverlayDepthEpsilon = 0.0001f;

// Callers must compare the result with a squared tolerance: 1e-10 here means a distance of 1e-5
// units.
float CanvasSqrDistance(const Vector3f& a, const Vector3f& b)
{
    const Vector3f d = a - b;
    return d.x * d.x + d.y * d.y + d.z * d.z;
}

// Height of the camera's view at `distance`: twice the orthographic size, else 2 d tan(fov / 2).
float CanvasFrustumHeight(const Camera& camera, float distance)
{
    if (camera.GetOrthographic())
        return 2.0f * camera.GetOrthographicSize();
    // The field of view is in degrees and vertical. At 60 degrees and distance 100 the height is 2
    // * 100 * tan(30) = about 115.5.
    const float halfFov = camera.GetFieldOfView() * 0.5f * static_cast<float>(M_PI) / 180.0f;
    return 2.0f * distance * std::tan(halfFov);
}
} // namespace

namespace UI
{
void Canvas::UpdateCanvasRectTransform(bool placeCameraCanvas)
{
    RectTransform* rect = GetRectTransformPtr();
    const bool placed = IsRootCanvas() && rect != nullptr &&
                        (m_RenderMode == kRenderModeScreenSpaceOverlay || m_RenderMode == kRenderModeScreenSpaceCamera);
    if (placed)
    {
        Transform* parent = rect->GetParent();
        if (m_RenderMode == kRenderModeScreenSpaceOverlay && parent != nullptr)
        {
            const Vector3f world = rect->GetPosition();
            if (std::fabs(world.z) > kCanvasOverlayDepthEpsilon)
                rect->SetLocalPosition(parent->InverseTransformPoint(Vector3f(world.x, world.y, 0.0f)));
        }
        // With both anchors on one point, the size delta is the rectangle's full size whatever the
        // parent's size. The centred pivot makes the position written below the middle of the
        // canvas.
        rect->SetAnchorMin(Vector2f(0.0f, 0.0f));
        rect->SetAnchorMax(Vector2f(0.0f, 0.0f));
        rect->SetPivot(Vector2f(0.5f, 0.5f));

        const int32_t mode = GetRenderMode();
        const float s = m_ScaleFactor;
        float w = 0.0f, h = 0.0f, k = s;
        if (mode == kRenderModeScreenSpaceCamera)
        {
            // Needs m_Camera to be set whenever GetRenderMode() gives camera mode, as it is
            // dereferenced without a test.
            const Camera& camera = *static_cast<Camera*>(m_Camera);
            const Rectf viewport = camera.GetScreenViewportRect();
            w = viewport.width;
            h = viewport.height;
            // World units per canvas unit. With an orthographic size of 5, a viewport 1080 high
            // and s = 2, k is 2 * 10 / 1080 = 0.0185 and the rectangle is 540 high, so it spans
            // 540 * 0.0185 = 10 units, the whole view. A zero or NaN height would spoil the
            // division, so k stays s.
            if (h != 0.0f && !std::isnan(h))
                k = s * (CanvasFrustumHeight(camera, m_PlaneDistance) / h);
        }
        else
        {
            const CanvasManager* manager = GetCanvasManagerPtr();
            const Vector2f size = manager != nullptr ? manager->GetCanvasDisplaySize(m_TargetDisplay) : Vector2f(0.0f, 0.0f);
            w = size.x;
            h = size.y;
        }
        const Vector2f sizeDelta(w / s, h / s);
        if (!(rect->GetSizeDelta() == sizeDelta))
            rect->SetSizeDelta(sizeDelta);

        if (mode == kRenderModeScreenSpaceCamera)
        {
            const Vector3f scale(k, k, k);
            if (!(rect->GetLocalScale() == scale))
                rect->SetLocalScale(scale);
            // Comes after the scale is written; a caller passing false has to place the canvas in
            // a call of its own.
            if (placeCameraCanvas)
                PlaceInFrontOfCamera();
        }
        else
        {
            // Canvas space equals pixels here: a 1920 x 1080 display puts the centre at (960,
            // 540), and with s = 2 the size is 960 x 540 at world scale 2.
            const Vector3f centre(w * 0.5f, h * 0.5f, 0.0f);
            const Vector3f target = parent != nullptr ? parent->InverseTransformPoint(centre) : centre;
            const Vector2f anchored = rect->GetAnchoredPosition();
            const float dx = anchored.x - target.x, dy = anchored.y - target.y;
            if (dx * dx + dy * dy > kCanvasAnchoredPositionEpsilon)
                rect->SetAnchoredPosition(Vector2f(target.x, target.y));
            // World position, rotation identity and world scale k in one go.
            rect->SetPositionAndRotation(centre, Quaternionf(0.0f, 0.0f, 0.0f, 1.0f));
            // k is wanted as world scale, so the parent's scale is divided out: k = 1 under a
            // parent of scale 2 gives 0.5. An axis on which the parent's scale is zero keeps k,
            // which avoids a division by zero.
            Vector3f localScale(k, k, k);
            if (parent != nullptr)
            {
                const Vector3f parentScale = parent->GetWorldScaleLossy();
                localScale =
                    Vector3f(parentScale.x != 0.0f ? k / parentScale.x : k, parentScale.y != 0.0f ? k / parentScale.y : k,
                             parentScale.z != 0.0f ? k / parentScale.z : k);
            }
            if (!(rect->GetLocalScale() == localScale))
                rect->SetLocalScale(localScale);
        }
        rect->QueueChanges();
    }
    // Runs even when this canvas was not placed itself, and always asks for camera placement,
    // whatever the caller passed.
    for (Canvas* child : m_ChildCanvases)
        child->UpdateCanvasRectTransform(true);
}

void Canvas::PlaceInFrontOfCamera()
{
    if (!IsRootCanvas() || GetRenderMode() != kRenderModeScreenSpaceCamera)
        return;
    RectTransform* rect = GetRectTransformPtr();
    Camera* camera = m_Camera;
    if (rect == nullptr || camera == nullptr)
        return;
    Transform* cameraTransform = static_cast<Transform*>(camera->GetGameObject().FindComponentOfType(TypeOf<Transform>()));
    // A camera below the canvas would be carried along by the move, so the target would shift
    // again with every placement.
    if (cameraTransform == nullptr || cameraTransform->IsChildOf(rect))
        return;
    Vector3f direction(0.0f, 0.0f, 1.0f);
    // The lens shift moves the view's centre off the forward axis, in fractions of the view's
    // size. With a field of view of 90 degrees the tangent is 2, so a vertical shift of 0.5 at
    // distance 10 raises the target by 10, half of the view height of 20. The z part stays 1,
    // which keeps the plane distance measured along the forward axis and not along the slanted
    // ray.
    if (camera->GetProjectionMatrixMode() == 2)
    {
        const float tangent = 2.0f * std::tan(camera->GetFieldOfView() * 0.5f * static_cast<float>(M_PI) / 180.0f);
        direction = Vector3f(camera->GetAspect() * camera->GetLensShift().x * tangent, camera->GetLensShift().y * tangent, 1.0f);
    }
    Vector3f cameraPosition;
    Quaternionf cameraRotation;
    cameraTransform->GetPositionAndRotation(&cameraPosition, &cameraRotation);
    const Vector3f target = cameraPosition + cameraTransform->TransformDirection(direction * m_PlaneDistance);
    bool moved = false;
    if (CanvasSqrDistance(rect->GetPosition(), target) > kCanvasCameraDistanceEpsilon)
    {
        rect->SetPosition(target);
        moved = true;
    }
    const Quaternionf rotation = rect->GetRotation();
    // Compared exactly, without a tolerance, so the canvas takes over even the smallest turn of
    // the camera.
    if (rotation.x != cameraRotation.x || rotation.y != cameraRotation.y || rotation.z != cameraRotation.z ||
        rotation.w != cameraRotation.w)
    {
        rect->SetRotation(cameraRotation);
        moved = true;
    }
    rect->QueueChanges();
    if (moved)
        rect->GetRect();
}
} // namespace UI
