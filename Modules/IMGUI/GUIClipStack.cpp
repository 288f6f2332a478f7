// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Modules/IMGUI/GUIClipStack.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Modules/IMGUI/GUIDrawing.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/Thread.h"

namespace
{
// The clip used for repaints without clips: the base rectangle with its content origin at the GUI origin.
constexpr GUIClip kGUIClipDefault = {kGUIBaseRect, kGUIBaseRect, {10000.0f, 10000.0f}, {10000.0f, 10000.0f}, {0.0f, 0.0f}};

// All four corners are needed because a rotation can make any of them the outermost. A 2 by 1
// rectangle at the origin, turned by 90 degrees to (0,0), (0,2), (-1,0), (-1,2), gives x -1, y 0,
// width 1, height 2.
Rectf GUIClipBoundsThrough(const Matrix4x4f& m, const Rectf& rect)
{
    const Vector2f corners[4] = {
        TransformGUIPoint(m, Vector2f(rect.x, rect.y)), TransformGUIPoint(m, Vector2f(rect.GetXMax(), rect.y)),
        TransformGUIPoint(m, Vector2f(rect.x, rect.GetYMax())), TransformGUIPoint(m, Vector2f(rect.GetXMax(), rect.GetYMax()))};
    Vector2f lo = corners[0], hi = corners[0];
    for (const Vector2f& c : corners)
    {
        lo = Vector2f(std::min(lo.x, c.x), std::min(lo.y, c.y));
        hi = Vector2f(std::max(hi.x, c.x), std::max(hi.y, c.y));
    }
    return Rectf(lo.x, lo.y, hi.x - lo.x, hi.y - lo.y);
}

// Left and top edges belong to the rectangle, right and bottom do not, so neighbours never both
// contain a point. A zero or negative size contains nothing.
bool GUIClipContains(const Rectf& r, const Vector2f& p)
{
    return p.x >= r.x && p.x < r.GetXMax() && p.y >= r.y && p.y < r.GetYMax();
}

// Rectangles that do not overlap give a negative size: 0..10 and 20..30 yield x 20 and width -10.
// Nothing is clamped, so a caller must expect that.
Rectf GUIClipIntersect(const Rectf& a, const Rectf& b)
{
    const float x = std::max(a.x, b.x);
    const float y = std::max(a.y, b.y);
    return Rectf(x, y, std::min(a.GetXMax(), b.GetXMax()) - x, std::min(a.GetYMax(), b.GetYMax()) - y);
}

// Length of one axis after the transform, which is its scale; unlike the diagonal element, it does
// not change under rotation.
float GUIClipColumnLength(const Matrix4x4f& m, int column)
{
    const float x = m.Get(0, column), y = m.Get(1, column), z = m.Get(2, column);
    return std::sqrt(x * x + y * y + z * z);
}
} // namespace

// Maps the rectangle's edges to 0.0625 and 0.9375 on both axes. With x 100 and width 200 the scale
// is 0.004375 and the offset -0.375, so 100 maps to 0.0625 and 300 to 0.9375.
Matrix4x4f ComputeGUIClipTextureMatrix(const Rectf& rect)
{
    const float infinity = std::numeric_limits<float>::infinity();
    Matrix4x4f m = Matrix4x4f::identity;
    // An empty or negative width gets an infinite scale instead of a division by zero or a
    // mirrored mapping.
    m.Get(0, 0) = rect.width > 0.0f ? 0.875f / rect.width : infinity;
    m.Get(1, 1) = rect.height > 0.0f ? 0.875f / rect.height : infinity;
    m.Get(0, 3) = 0.0625f - rect.x * m.Get(0, 0);
    m.Get(1, 3) = 0.0625f - rect.y * m.Get(1, 1);
    // With the next line, this makes the resulting z always 1, whatever z comes in.
    m.Get(2, 2) = 0.0f;
    m.Get(2, 3) = 1.0f;
    return m;
}

GUIClipStack::GUIClipStack()
    : m_Matrix(Matrix4x4f::identity), m_InverseMatrix(Matrix4x4f::identity), m_CombinedMatrix(Matrix4x4f::identity),
      m_InverseCombinedMatrix(Matrix4x4f::identity)
{
}

// Saves the event's mouse data before Apply overwrites it with local values. Position (50,40) with
// delta (5,0) gives a last position of (45,40). Later calls work from these saved values.
void GUIClipStack::Begin(GUIEventData& event)
{
    KORVA_ASSERT_MAIN_THREAD();
    m_AbsoluteMousePosition = event.mousePosition;
    m_AbsoluteLastMousePosition = event.mousePosition - event.delta;
    // Each matrix and its inverse must change together, as both directions are used without
    // checking that they match.
    m_Matrix = m_InverseMatrix = m_CombinedMatrix = m_InverseCombinedMatrix = Matrix4x4f::identity;
    m_Clips.clear();
    Apply(event);
}

void GUIClipStack::End(GUIEventData& event)
{
    KORVA_ASSERT_MAIN_THREAD();
    // An ignored or used event may end with clips still open; Begin clears them for the next
    // event.
    if (event.type != kGUIEventIgnore && event.type != kGUIEventUsed && !m_Clips.empty())
    {
        KORVA_ERROR("GUI Error: You are pushing more GUIClips than you are popping. Make sure they are balanced)");
        Release();
    }
    m_MatrixScale = 1.0f;
    event.mousePosition = m_AbsoluteMousePosition;
    // Rebuilds the delta given to Begin from the saved positions, undoing the local values: 50 -
    // 45 = 5.
    event.delta = m_AbsoluteMousePosition - m_AbsoluteLastMousePosition;
    SetGUIPixelTargetSize(Vector2f(0.0f, 0.0f));
}

// The rectangle is given in the parent clip's content space and is moved into the space of the
// parent's physicalRect, then cut to it. scrollOffset goes both ways: the caller gets back the
// value the clip really uses.
void GUIClipStack::Push(GUIEventData& event, const Rectf& r, Vector2f& scrollOffset, const Vector2f& renderOffset,
                        bool resetOffset)
{
    // Edges are kept instead of a width, so cutting the left side does not move the right one.
    float x = r.x, y = r.y, right = r.GetXMax(), bottom = r.GetYMax();
    Vector2f parentGlobal(0.0f, 0.0f), parentRender(0.0f, 0.0f);
    if (!m_Clips.empty())
    {
        const GUIClip& parent = m_Clips.back();
        const Rectf& p = parent.physicalRect;
        // With a parent at x 100 scrolled by -20, a rectangle at x 10 lands at 90.
        x += p.x + parent.scrollOffset.x;
        y += p.y + parent.scrollOffset.y;
        right += p.x + parent.scrollOffset.x;
        bottom += p.y + parent.scrollOffset.y;
        // A cut left or top edge moves the scroll so the clip's content keeps its place.
        if (x < p.x)
        {
            // Continuing from x 90: 10 units are cut off, the scroll drops by 10 and the clip
            // starts at 100.
            scrollOffset.x += x - p.x;
            x = p.x;
        }
        if (y < p.y)
        {
            scrollOffset.y += y - p.y;
            y = p.y;
        }
        // The outer max keeps a clip that lies wholly beyond its parent at width 0 instead of a
        // negative one.
        right = std::max(std::min(right, p.GetXMax()), x);
        bottom = std::max(std::min(bottom, p.GetYMax()), y);
        parentGlobal = parent.globalScrollOffset;
        parentRender = parent.renderOffset;
    }
    const float width = right - x, height = bottom - y;

    GUIClip clip;
    clip.pushedRect = r;
    if (!resetOffset)
    {
        clip.physicalRect = Rectf(x, y, width, height);
        clip.scrollOffset = scrollOffset;
        clip.globalScrollOffset = parentGlobal + scrollOffset;
        clip.renderOffset = parentRender + renderOffset;
    }
    else
    {
        // The clip in unscaled pixels of the current GUI matrix.
        const float sx = 1.0f / (m_Matrix.Get(0, 0) + 1e-6f);
        // The small addend keeps the division finite when the diagonal element is 0, as after a
        // quarter turn.
        const float sy = 1.0f / (m_Matrix.Get(1, 1) + 1e-6f);
        const Vector2f scroll(m_Matrix.Get(0, 3) * sx, m_Matrix.Get(1, 3) * sy);
        // Shrinks around the centre: at scale 2 a width of 100 becomes about 50, starting about 25
        // further right.
        clip.physicalRect = Rectf(x + width * (1.0f - sx) / 2.0f, y + height * (1.0f - sy) / 2.0f, width * sx, height * sy);
        clip.scrollOffset = scroll;
        // The caller's scroll is replaced here, including any correction made by the cut above.
        scrollOffset = scroll;
        clip.globalScrollOffset = parentGlobal + scroll;
        // The parent's render offset is left out, so this clip starts a new one, while the global
        // scroll still builds on the parent.
        clip.renderOffset = renderOffset + scroll + Vector2f(clip.physicalRect.x, clip.physicalRect.y);
    }
    m_Clips.push_back(clip);
    Apply(event);
}

void GUIClipStack::Pop(GUIEventData& event)
{
    if (m_Clips.empty())
    {
        KORVA_ERROR("Invalid GUIClip stack popping");
        return;
    }
    m_Clips.pop_back();
    // Visible rectangle and mouse position still belong to the removed clip until they are worked
    // out again.
    Apply(event);
}

void GUIClipStack::SetMatrix(GUIEventData& event, const Matrix4x4f& matrix)
{
    // The inverse goes to a local first, so a rejected matrix leaves the current pair untouched.
    Matrix4x4f inverse;
    if (!Matrix4x4f::InvertFull(matrix, inverse))
    {
        KORVA_ERROR("Ignoring invalid matrix assinged to GUI.matrix - the matrix needs to be invertible. Did you scale "
                    "by 0 on Z-axis?");
        return;
    }
    m_Matrix = matrix;
    m_InverseMatrix = inverse;
    Apply(event);
}

// Turns an absolute point into the top clip's content coordinates: the GUI matrix is undone first,
// then the clip's corner and scroll are subtracted. With an identity matrix, corner 100 and scroll
// -20, x 130 becomes 130 - 100 + 20 = 50.
Vector2f GUIClipStack::Unclip(const Vector2f& point) const
{
    Vector2f q = TransformGUIPoint(m_InverseMatrix, point);
    if (!m_Clips.empty())
    {
        const GUIClip& top = m_Clips.back();
        q = q - Vector2f(top.physicalRect.x, top.physicalRect.y) - top.scrollOffset;
    }
    return q;
}

// Recomputes all that depends on the matrix and the top clip. It starts from the saved absolute
// mouse positions, not from the event, so repeated calls do not add up.
void GUIClipStack::Apply(GUIEventData& event)
{
    // The base transform is the identity, so the applied matrix is the GUI matrix itself.
    m_CombinedMatrix = m_Matrix;
    m_InverseCombinedMatrix = m_InverseMatrix;
    // The mean of the x and y scale: 2 and 4 give 3.
    m_MatrixScale = (GUIClipColumnLength(m_CombinedMatrix, 0) + GUIClipColumnLength(m_CombinedMatrix, 1)) / 2.0f;

    const Rectf base = GUIClipBoundsThrough(m_InverseCombinedMatrix, kGUIBaseRect);
    const Vector2f absoluteInGUI = TransformGUIPoint(m_InverseCombinedMatrix, m_AbsoluteMousePosition);
    if (!m_Clips.empty())
    {
        const GUIClip& top = m_Clips.back();
        const Rectf& t = top.physicalRect;
        // Very small sizes count as empty, which gives an empty visible rectangle.
        if (t.width > 1e-5f && base.height > 1e-5f && base.width > 1e-5f && t.height > 1e-5f)
        {
            // Brings the base rectangle into the clip's content space, where the clip itself
            // starts at minus its scroll: scrolled by -20 with width 50, it covers 20 to 70.
            const Rectf moved(base.x - (t.x + top.scrollOffset.x), base.y - (t.y + top.scrollOffset.y), base.width, base.height);
            m_VisibleRect = GUIClipIntersect(Rectf(-top.scrollOffset.x, -top.scrollOffset.y, t.width, t.height), moved);
        }
        else
            m_VisibleRect = Rectf(0.0f, 0.0f, 0.0f, 0.0f);
        m_MouseInsideClip = GUIClipContains(t, absoluteInGUI);
    }
    else
    {
        m_VisibleRect = base;
        m_MouseInsideClip = GUIClipContains(GUIClipIntersect(m_VisibleRect, kGUIBaseRect), absoluteInGUI);
    }

    // Position and delta become local to the top clip. Both mouse positions take the same path, so
    // at scale 2 a movement of 10 becomes 5.
    event.mousePosition = Unclip(m_AbsoluteMousePosition);
    // A scroll-wheel event's delta is the scroll amount, not a mouse movement.
    if (event.type != kGUIEventScrollWheel)
        event.delta = event.mousePosition - Unclip(m_AbsoluteLastMousePosition);

    // Runs last because it uses the combined matrix and visible rectangle set above.
    if (event.type == kGUIEventRepaint)
        ApplyRepaint(event);
}

void GUIClipStack::ApplyRepaint(const GUIEventData& event)
{
    (void)event;
    const Vector2f size = m_RepaintTarget.size;
    // Without a target there is nothing to map GUI space onto.
    if (size.x <= 0.0f || size.y <= 0.0f)
        return;
    SetGUIPixelTargetSize(size);

    // The default clip stands in for an empty stack, so the code below needs no second path.
    const GUIClip& top = m_Clips.empty() ? kGUIClipDefault : m_Clips.back();
    const Rectf& t = top.physicalRect;
    const float sx = std::max(t.width, 0.0f) / size.x;
    const float sy = std::max(t.height, 0.0f) / size.y;
    const Vector2f o = TransformGUIPoint(m_CombinedMatrix, Vector2f(t.x - top.renderOffset.x, t.y - top.renderOffset.y));
    Matrix4x4f m;
    m.SetTranslate(Vector3f(sx * o.x, sy * o.y, 0.0f));
    m.Scale(Vector3f(sx, sy, 1.0f));
    m.MultiplyBy(m_CombinedMatrix);

    const Vector2f u = TransformGUIPoint(m_CombinedMatrix, -top.scrollOffset);
    const float k = m_RepaintTarget.pixelsPerPoint;
    Matrix4x4f projection;
    // The larger y is passed as the bottom, which makes y grow downwards. For height 600, 2 pixels
    // per point and no scroll, bottom is 300 and top 0.
    projection.SetOrtho(sx * u.x, sx * u.x + t.width / k, sy * u.y + t.height / k, sy * u.y, -1.0f, 100.0f);
    projection.MultiplyBy(m);

    // The state is filled before the device check, so it is also available when there is no
    // device.
    m_RepaintState.projection = projection;
    Matrix4x4f::InvertFull(projection, m_RepaintState.inverseProjection);
    m_RepaintState.viewport = RectInt{0, 0, static_cast<int>(size.x), static_cast<int>(size.y)};
    SetGUIDrawingMatrices(projection, m_RepaintState.inverseProjection);
    m_RepaintState.clipTextureMatrix = ComputeGUIClipTextureMatrix(AlignGUIRectToDevice(m_VisibleRect));

    if (!IsGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();
    device.SetViewport(m_RepaintState.viewport);
    device.SetProjectionMatrix(projection);
    device.SetViewMatrix(Matrix4x4f::identity);
    // The slot is looked up by name until it is found and then reused for the rest of the run.
    // While it is missing, viewport and matrices are already set but no clip matrix is passed on.
    static int clipMatrixSlot = -1;
    if (clipMatrixSlot < 0 && !FindBuiltinMatrix("korva_GUIClipTextureMatrix", &clipMatrixSlot))
        return;
    device.GetBuiltinParamValues().matrices[clipMatrixSlot] = m_RepaintState.clipTextureMatrix;
    device.GetBuiltinParamValues().dirty = 1;
}
