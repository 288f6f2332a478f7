// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The GUI matrix and the stack of clip rectangles of one display's GUI state, with everything derived from them:
// the visible rectangle, the matrix scale, the event's mouse in the innermost clip's coordinates and, on repaint
// events, the drawing projection, viewport and clip-texture matrix. Every operation recomputes the derived values
// at once so drawing code only reads them. Errors (unbalanced pushes, popping an empty stack, a singular matrix)
// are logged and leave a usable state. Main thread only.
#pragma once

#include <vector>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Input/GUIEventData.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"

struct GUIClip
{
    Rectf physicalRect;    // in GUI space, already cut to the parent
    Rectf pushedRect;      // as pushed, relative to the parent
    Vector2f scrollOffset; // after the parent cut
    Vector2f globalScrollOffset;
    Vector2f renderOffset;
};
static_assert(sizeof(GUIClip) == 14 * sizeof(float));

/// What a repaint needs to know about where the GUI draws: the pixel size of the target (the active render
/// texture, else the display) and the pixels per point of the GUI state.
struct GUIRepaintTarget
{
    Vector2f size{0.0f, 0.0f};
    float pixelsPerPoint = 1.0f;
};

/// The drawing state a repaint event leaves (also given to the device when one exists).
struct GUIRepaintState
{
    Matrix4x4f projection = Matrix4x4f::identity;
    Matrix4x4f inverseProjection = Matrix4x4f::identity;
    RectInt viewport{0, 0, 0, 0};
    Matrix4x4f clipTextureMatrix = Matrix4x4f::identity;
};

/// The GUI's base rectangle: what is visible without any clip.
inline constexpr Rectf kGUIBaseRect(-10000.0f, -10000.0f, 40000.0f, 40000.0f);

/// The clip-texture matrix for a rectangle: maps it onto texture coordinates 0.0625 .. 0.9375 (the inner 14 texels
/// of the 16-texel clip texture). A side of zero or negative length gives an infinite scale.
Matrix4x4f ComputeGUIClipTextureMatrix(const Rectf& rect);

class GUIClipStack
{
public:
    GUIClipStack();

    void Begin(GUIEventData& event);
    /// Ends a pass: drops unbalanced clips (error unless the event is ignored or used), gives the event back its
    /// untransformed mouse and delta and switches pixel alignment off.
    void End(GUIEventData& event);
    /// Pushes a clip; `scrollOffset` is adjusted when the clip's left or top edge is cut by its parent, and
    /// replaced by the matrix translation when `resetOffset` is set.
    void Push(GUIEventData& event, const Rectf& screenRect, Vector2f& scrollOffset, const Vector2f& renderOffset,
              bool resetOffset);
    void Pop(GUIEventData& event);
    /// Drops every clip without a message (after a GUI pass that failed).
    void Release() { std::vector<GUIClip>().swap(m_Clips); }
    /// Sets the GUI matrix; a matrix that cannot be inverted is refused with an error.
    void SetMatrix(GUIEventData& event, const Matrix4x4f& matrix);
    void Apply(GUIEventData& event);

    /// A GUI-space point in the coordinates of the innermost clip.
    Vector2f Unclip(const Vector2f& point) const;

    /// Where repaint events draw; set by the owning GUI state before a repaint pass.
    void SetRepaintTarget(const GUIRepaintTarget& target) { m_RepaintTarget = target; }

    float GetMatrixScale() const { return m_MatrixScale; }
    const Matrix4x4f& GetMatrix() const { return m_Matrix; }
    const Matrix4x4f& GetInverseMatrix() const { return m_InverseMatrix; }
    const Rectf& GetVisibleRect() const { return m_VisibleRect; }
    bool IsMouseInsideClip() const { return m_MouseInsideClip; }
    const std::vector<GUIClip>& GetClips() const { return m_Clips; }
    const GUIRepaintState& GetRepaintState() const { return m_RepaintState; }

private:
    void ApplyRepaint(const GUIEventData& event);

    std::vector<GUIClip> m_Clips;
    Matrix4x4f m_Matrix;
    Matrix4x4f m_InverseMatrix;
    Matrix4x4f m_CombinedMatrix;
    Matrix4x4f m_InverseCombinedMatrix;
    Vector2f m_AbsoluteMousePosition{0.0f, 0.0f};
    Vector2f m_AbsoluteLastMousePosition{0.0f, 0.0f};
    Rectf m_VisibleRect{0.0f, 0.0f, 0.0f, 0.0f};
    float m_MatrixScale = 1.0f;
    bool m_MouseInsideClip = false;
    GUIRepaintTarget m_RepaintTarget;
    GUIRepaintState m_RepaintState;
};
