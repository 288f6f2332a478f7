// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// KorvaEngine.Transform, KorvaEngine.RectTransform and KorvaEngine.Transform.Enumerator: the script face of the
// engine's transforms. Poses, the parent link, the children and the rect transform's placement go through the
// Transform and RectTransform bindings; the direction
// axes, Euler angles, Rotate, RotateAround and the child enumerator compute here. Main thread.
#pragma once

struct VelmirDelegate;

#include <cstdint>

#include "Managed/KorvaEngine/CoreModule/Component.h"
#include "Managed/KorvaEngine/CoreModule/Matrix4x4.h"
#include "Managed/KorvaEngine/CoreModule/Quaternion.h"
#include "Managed/KorvaEngine/CoreModule/Rect.h"
#include "Managed/KorvaEngine/CoreModule/Vector2.h"
#include "Managed/KorvaEngine/CoreModule/Vector3.h"

struct VelmirArray;

namespace KorvaEngine
{
// Space values.
enum : int32_t
{
    kSpaceWorld = 0,
    kSpaceSelf = 1,
};

/// Degrees to radians, as the rotation operations convert.
inline constexpr float kTransformDegreesToRadians = 0.0174532924f;
/// The warning of the parent property on a rect transform.
inline constexpr char kRectTransformParentWarning[] =
    "Parent of RectTransform is being set with parent property. Consider using the SetParent method instead, with the "
    "worldPositionStays argument set to false. This will retain local orientation and scale rather than world "
    "orientation and scale, which can prevent common UI scaling issues.";
/// The errors of a corner array that is null or holds fewer than four elements.
inline constexpr char kRectLocalCornersError[] = "RectTransform.GetLocalCorners needs an array of at least 4 Vector3 elements.";
inline constexpr char kRectWorldCornersError[] = "RectTransform.GetWorldCorners needs an array of at least 4 Vector3 elements.";

struct Transform : Component
{
    Vector3 get_position();
    void set_position(Vector3 value);
    Vector3 get_localPosition();
    void set_localPosition(Vector3 value);
    Quaternion get_rotation();
    void set_rotation(Quaternion value);
    Quaternion get_localRotation();
    void set_localRotation(Quaternion value);
    Vector3 get_localScale();
    void set_localScale(Vector3 value);
    Matrix4x4 get_worldToLocalMatrix();
    Matrix4x4 get_localToWorldMatrix();
    Vector3 TransformDirection(Vector3 direction);
    Vector3 TransformVector(Vector3 vector);
    Vector3 TransformPoint(Vector3 position);
    Vector3 InverseTransformPoint(Vector3 position);
    /// Turns the world rotation about the world axis by `angle` radians.
    void RotateAroundInternal(Vector3 axis, float angle);
    Transform* get_parent();
    Transform* get_parentInternal();
    /// Logs a warning first when this is a rect transform, then reparents keeping the world pose.
    void set_parent(Transform* value);
    void set_parentInternal(Transform* value);
    void SetParent(Transform* parent);
    void SetParent(Transform* parent, bool worldPositionStays);
    int32_t get_childCount();
    /// KorvaException "Transform child out of bounds" outside [0, childCount).
    Transform* GetChild(int32_t index);
    void SetAsFirstSibling();
    /// True for this transform and its ancestors; ArgumentNullException "parent" for null.
    bool IsChildOf(Transform* parent);

    Vector3 get_right();
    Vector3 get_up();
    Vector3 get_forward();
    Vector3 get_eulerAngles();
    void set_eulerAngles(Vector3 value);
    Vector3 get_localEulerAngles();
    /// `angle` degrees about `axis`, given in local space (Self) or world space (World and any other value).
    void Rotate(Vector3 axis, float angle, int32_t relativeTo);
    void Rotate(Vector3 axis, float angle);
    /// Turns position and orientation by `angle` degrees about the world axis through `point`.
    void RotateAround(Vector3 point, Vector3 axis, float angle);
    VelmirObject* GetEnumerator();
};
static_assert(sizeof(Transform) == sizeof(Object));

// The transform of UI elements: placement relative to the parent's rectangle, each vector read and written through
// its own binding. Raises NullReferenceException on a destroyed transform.
struct RectTransform : Transform
{
    /// The rectangle in local space, recomputed first when out of date.
    Rect get_rect();
    Vector2 get_anchorMin();
    void set_anchorMin(Vector2 value);
    Vector2 get_anchorMax();
    void set_anchorMax(Vector2 value);
    Vector2 get_anchoredPosition();
    void set_anchoredPosition(Vector2 value);
    Vector2 get_sizeDelta();
    void set_sizeDelta(Vector2 value);
    Vector2 get_pivot();
    void set_pivot(Vector2 value);

    // Placement computed here from the four vectors above (what the layout code drives).
    /// The lower-left corner's offset from the lower-left anchor.
    Vector2 get_offsetMin();
    void set_offsetMin(Vector2 value);
    /// The upper-right corner's offset from the upper-right anchor.
    Vector2 get_offsetMax();
    void set_offsetMax(Vector2 value);
    /// Both anchors on the edge's axis move to that edge of the parent (0 for left and bottom, 1 for right and
    /// top); the size on the axis becomes `size` and the rect's edge sits `inset` inside the parent's edge.
    void SetInsetAndSizeFromParentEdge(int32_t edge, float inset, float size);
    /// The size on the axis (0 horizontal, 1 vertical; any other raises IndexOutOfRangeException) becomes `size`
    /// with the anchors kept.
    void SetSizeWithCurrentAnchors(int32_t axis, float size);
    /// The size of the parent's rect; (0, 0) when the parent is missing or not a rect transform.
    Vector2 GetParentSize();
    /// The rect's corners in local space, counter-clockwise from the bottom left, into the first four elements of
    /// a Vector3 array; a null or shorter array logs an error and is left as it is.
    void GetLocalCorners(VelmirArray* corners);
    /// The same corners taken to world space by the local-to-world matrix.
    void GetWorldCorners(VelmirArray* corners);

    // The driven-properties notification (RectTransform.ReapplyDrivenProperties handlers, one RectTransform
    // argument): the engine calls SendReapplyDrivenProperties when a rect transform's driven values must be
    // computed again. Handlers are combined and removed lock-free.
    static VelmirDelegate* reapplyDrivenProperties;
    static void add_reapplyDrivenProperties(VelmirDelegate* value);
    static void remove_reapplyDrivenProperties(VelmirDelegate* value);
    /// Invokes the handlers with `driven` when any is registered; a handler's exception is raised.
    static void SendReapplyDrivenProperties(RectTransform* driven);
};
static_assert(sizeof(RectTransform) == sizeof(Object));

// RectTransform.Edge and RectTransform.Axis values.
enum : int32_t
{
    kRectEdgeLeft = 0,
    kRectEdgeRight = 1,
    kRectEdgeTop = 2,
    kRectEdgeBottom = 3,
};

// KorvaEngine.DrivenRectProperties: the rect properties a driver reports to the tracker.
enum DrivenRectProperties : int32_t
{
    kDrivenNone = 0,
    kDrivenAnchoredPositionX = 0x2,
    kDrivenAnchoredPositionY = 0x4,
    kDrivenAnchorMinX = 0x100,
    kDrivenAnchorMinY = 0x200,
    kDrivenAnchorMaxX = 0x400,
    kDrivenAnchorMaxY = 0x800,
    kDrivenSizeDeltaX = 0x1000,
    kDrivenSizeDeltaY = 0x2000,
};

// KorvaEngine.DrivenRectTransformTracker (value record): the record of which rect properties a component drives.
// Only an editor shows driven properties; in the player both operations do nothing.
struct DrivenRectTransformTracker
{
    void Add(Object* /*driver*/, RectTransform* /*rect*/, int32_t /*properties*/) {}
    void Clear() {}
};

// The children of one transform; the count and each child are read afresh at every step.
struct TransformEnumerator : VelmirObject
{
    Transform* m_Outer;
    int32_t m_CurrentIndex;

    bool MoveNext();
    VelmirObject* get_Current();
    void Reset();
};
} // namespace KorvaEngine
