// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Modules/IMGUI/GUIDrawing.h"

#include <cmath>

namespace
{
struct GUIDrawingState
{
    Matrix4x4f matrix = Matrix4x4f::identity;
    Matrix4x4f inverse = Matrix4x4f::identity;
    Vector2f targetSize{0.0f, 0.0f};
};

// The local static is built on first use, so callers do not depend on the order in which other
// statics are initialised.
GUIDrawingState& GUIDrawingGetState()
{
    static GUIDrawingState state;
    return state;
}
} // namespace

void SetGUIDrawingMatrices(const Matrix4x4f& matrix, const Matrix4x4f& inverse)
{
    GUIDrawingGetState().matrix = matrix;
    GUIDrawingGetState().inverse = inverse;
}

const Matrix4x4f& GetGUIDrawingMatrix()
{
    return GUIDrawingGetState().matrix;
}
const Matrix4x4f& GetGUIDrawingInverseMatrix()
{
    return GUIDrawingGetState().inverse;
}

void SetGUIPixelTargetSize(const Vector2f& size)
{
    GUIDrawingGetState().targetSize = size;
}
Vector2f GetGUIPixelTargetSize()
{
    return GUIDrawingGetState().targetSize;
}

Vector2f TransformGUIPoint(const Matrix4x4f& m, const Vector2f& point)
{
    const float x = m.Get(0, 0) * point.x + m.Get(0, 1) * point.y + m.Get(0, 3);
    const float y = m.Get(1, 0) * point.x + m.Get(1, 1) * point.y + m.Get(1, 3);
    const float w = m.Get(3, 0) * point.x + m.Get(3, 1) * point.y + m.Get(3, 3);
    if (std::fabs(w) <= 1e-7f)
        return Vector2f(0.0f, 0.0f);
    return Vector2f(x / w, y / w);
}

Vector2f AlignGUIPointToDevice(const Vector2f& point)
{
    const GUIDrawingState& state = GUIDrawingGetState();
    if (state.targetSize.x == 0.0f && state.targetSize.y == 0.0f)
        return point;
    // Clip space -1..1 to target pixels, snap, and back the same way.
    const Vector2f clip = TransformGUIPoint(state.matrix, point);
    // Adding 0.48 instead of 0.5 sends an exact half down: in a target 200 pixels wide, clip x
    // 0.005 is pixel 100.5 and snaps to 100, while 0.006 is 100.6 and snaps to 101.
    const float px = std::floor((clip.x * 0.5f + 0.5f) * state.targetSize.x + 0.48f);
    const float py = std::floor((clip.y * 0.5f + 0.5f) * state.targetSize.y + 0.48f);
    const Vector2f snapped(px / state.targetSize.x * 2.0f - 1.0f, py / state.targetSize.y * 2.0f - 1.0f);
    // The inverse must belong to the matrix used above, or the point would land elsewhere;
    // SetGUIDrawingMatrices takes both together for that.
    return TransformGUIPoint(state.inverse, snapped);
}

Rectf AlignGUIRectToDevice(const Rectf& rect)
{
    // The corners are snapped, not the size, so rectangles that share a corner point still meet
    // there after alignment, while the width and height may change slightly.
    const Vector2f a = AlignGUIPointToDevice(Vector2f(rect.x, rect.y));
    const Vector2f b = AlignGUIPointToDevice(Vector2f(rect.GetXMax(), rect.GetYMax()));
    return Rectf(a.x, a.y, b.x - a.x, b.y - a.y);
}
