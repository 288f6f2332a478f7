// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Geometric services for UI code, reached from scripts: snapping a point or a rect transform's rectangle to the
// pixel grid of its pixel-perfect canvas, and testing whether a screen point lies inside a rect transform. They
// hold no state. Main thread (they read transforms and canvases).
#pragma once

#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"

class Camera;
class Transform;

namespace UI
{
class Canvas;
class RectTransform;

/// `point` (in `element`'s space) snapped to the pixel grid of the canvas's snapping frame; unchanged when
/// `element` is null or the canvas does not snap (null, world space, scale factor 0 or not pixel perfect).
Vector2f PixelAdjustPoint(const Vector2f& point, const Transform* element, Canvas* canvas);
/// The rect transform's rectangle with its edge midpoints snapped as PixelAdjustPoint snaps them; the rectangle
/// itself when the canvas does not snap; the zero rectangle without a rect transform.
Rectf PixelAdjustRect(RectTransform* rectTransform, Canvas* canvas);
/// True when `screenPoint` lies inside the rect transform's rectangle: with a camera when the camera's ray
/// through the point hits it, without one when the point lies inside or on its outline in the x-y plane of the
/// world. False without a rect transform.
bool PointInRectangle(const Vector2f& screenPoint, RectTransform* rectTransform, const Camera* camera);
} // namespace UI
