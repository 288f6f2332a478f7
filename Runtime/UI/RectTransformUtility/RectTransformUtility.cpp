// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/UI/RectTransformUtility/RectTransformUtility.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/UI/Canvas/Canvas.h"

namespace
{
// Below this |w| a projected point is taken as degenerate.
constexpr float kRectUtilityMinimumW = 1e-7f;

// m × (p, 1) divided by the resulting w; the origin when w is (nearly) zero.
Vector3f RectUtilityProjectPoint(const Matrix4x4f& m, const Vector3f& p)
{
    const float x = m.Get(0, 0) * p.x + m.Get(0, 1) * p.y + m.Get(0, 2) * p.z + m.Get(0, 3);
    const float y = m.Get(1, 0) * p.x + m.Get(1, 1) * p.y + m.Get(1, 2) * p.z + m.Get(1, 3);
    const float z = m.Get(2, 0) * p.x + m.Get(2, 1) * p.y + m.Get(2, 2) * p.z + m.Get(2, 3);
    const float w = m.Get(3, 0) * p.x + m.Get(3, 1) * p.y + m.Get(3, 2) * p.z + m.Get(3, 3);
    if (std::fabs(w) <= kRectUtilityMinimumW)
        return Vector3f(0.0f, 0.0f, 0.0f);
    return Vector3f(x / w, y / w, z / w);
}

// The canvas whose rect transform is the snapping frame: the highest of the canvas and its parents whose pixel
// perfect setting holds, or null when the canvas does not snap.
UI::Canvas* RectUtilitySnappingCanvas(UI::Canvas* canvas)
{
    if (canvas == nullptr || canvas->GetRenderMode() == UI::kRenderModeWorldSpace || canvas->GetScaleFactor() == 0.0f ||
        !canvas->GetPixelPerfect())
        return nullptr;
    UI::Canvas* frame = canvas;
    for (UI::Canvas* parent = canvas->GetParentCanvas(); parent != nullptr && parent->GetPixelPerfect();
         parent = parent->GetParentCanvas())
        frame = parent;
    return frame;
}

// Snaps points of one element to the pixel grid of one frame.
struct RectUtilitySnapper
{
    Matrix4x4f toFrame;   // element space to frame space
    Matrix4x4f fromFrame; // its full inverse
    float scale = 1.0f;
    float originX = 0.0f;
    float originY = 0.0f;

    Vector2f Snap(const Vector2f& point) const
    {
        Vector3f q = RectUtilityProjectPoint(toFrame, Vector3f(point.x, point.y, 0.0f));
        q.x = originX + std::floor(scale * (q.x - originX) + 0.5f) / scale;
        q.y = originY + std::floor(scale * (q.y - originY) + 0.5f) / scale;
        const Vector3f back = RectUtilityProjectPoint(fromFrame, q);
        return Vector2f(back.x, back.y);
    }
};

// False when the canvas does not snap or has no rect transform to snap to.
bool RectUtilityMakeSnapper(const Transform& element, UI::Canvas* canvas, RectUtilitySnapper& snapper)
{
    UI::Canvas* frameCanvas = RectUtilitySnappingCanvas(canvas);
    UI::RectTransform* frame = frameCanvas != nullptr ? frameCanvas->GetRectTransformPtr() : nullptr;
    if (frame == nullptr)
        return false;
    snapper.toFrame = frame->GetWorldToLocalMatrix();
    snapper.toFrame.MultiplyBy(element.GetLocalToWorldMatrix());
    Matrix4x4f::InvertFull(snapper.toFrame, snapper.fromFrame);
    snapper.scale = canvas->GetScaleFactor();
    const Rectf& frameRect = frame->GetRect();
    snapper.originX = frameRect.x;
    snapper.originY = frameRect.y;
    return true;
}

// Distance from p to the segment a–b, clamped to the nearer end.
float RectUtilityDistanceToSegment(const Vector2f& p, const Vector2f& a, const Vector2f& b)
{
    const Vector2f edge = b - a;
    const float lengthSquared = edge.x * edge.x + edge.y * edge.y;
    float t = lengthSquared > 0.0f ? ((p.x - a.x) * edge.x + (p.y - a.y) * edge.y) / lengthSquared : 0.0f;
    t = std::clamp(t, 0.0f, 1.0f);
    const float dx = p.x - (a.x + edge.x * t);
    const float dy = p.y - (a.y + edge.y * t);
    return std::sqrt(dx * dx + dy * dy);
}
} // namespace

namespace UI
{
Vector2f PixelAdjustPoint(const Vector2f& point, const Transform* element, Canvas* canvas)
{
    RectUtilitySnapper snapper;
    if (element == nullptr || !RectUtilityMakeSnapper(*element, canvas, snapper))
        return point;
    return snapper.Snap(point);
}

Rectf PixelAdjustRect(RectTransform* rectTransform, Canvas* canvas)
{
    if (rectTransform == nullptr)
        return Rectf(0.0f, 0.0f, 0.0f, 0.0f);
    const Rectf rect = rectTransform->GetRect();
    RectUtilitySnapper snapper;
    if (!RectUtilityMakeSnapper(*rectTransform, canvas, snapper))
        return rect;
    const Vector2f left = snapper.Snap(Vector2f(rect.x, rect.y + rect.height * 0.5f));
    const Vector2f bottom = snapper.Snap(Vector2f(rect.x + rect.width * 0.5f, rect.y));
    const Vector2f right = snapper.Snap(Vector2f(rect.x + rect.width, rect.y + rect.height * 0.5f));
    const Vector2f top = snapper.Snap(Vector2f(rect.x + rect.width * 0.5f, rect.y + rect.height));
    return Rectf(left.x, bottom.y, right.x - left.x, top.y - bottom.y);
}

bool PointInRectangle(const Vector2f& screenPoint, RectTransform* rectTransform, const Camera* camera)
{
    if (rectTransform == nullptr)
        return false;
    const Rectf rect = rectTransform->GetRect();
    const Vector3f corners[4] = {
        rectTransform->TransformPoint(Vector3f(rect.x, rect.y, 0.0f)),
        rectTransform->TransformPoint(Vector3f(rect.x, rect.y + rect.height, 0.0f)),
        rectTransform->TransformPoint(Vector3f(rect.x + rect.width, rect.y + rect.height, 0.0f)),
        rectTransform->TransformPoint(Vector3f(rect.x + rect.width, rect.y, 0.0f)),
    };
    if (camera != nullptr)
    {
        const Ray ray = camera->ScreenPointToRay(screenPoint);
        return IntersectRayTriangle(ray, corners[0], corners[1], corners[2]) ||
               IntersectRayTriangle(ray, corners[0], corners[2], corners[3]);
    }
    // Crossing-number rule in the x-y plane; a point on the outline counts as inside.
    bool inside = false;
    for (int i = 0, j = 3; i < 4; j = i++)
    {
        const Vector3f& a = corners[i];
        const Vector3f& b = corners[j];
        if ((a.y > screenPoint.y) != (b.y > screenPoint.y) &&
            screenPoint.x < (b.x - a.x) * (screenPoint.y - a.y) / (b.y - a.y) + a.x)
            inside = !inside;
    }
    if (inside)
        return true;
    float distance = INFINITY;
    for (int i = 0, j = 3; i < 4; j = i++)
        distance = std::min(distance, RectUtilityDistanceToSegment(screenPoint, Vector2f(corners[j].x, corners[j].y),
                                                                   Vector2f(corners[i].x, corners[i].y)));
    return distance == 0.0f;
}
} // namespace UI
