// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/KorvaEngine/CoreModule/Transform.h"

#include <atomic>

#include "Managed/KorvaEngine/CoreModule/Binding.h"
#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/DebugLog.h"
#include "Platform/Velmir/BaseLibrary/VelmirDelegate.h"
#include "Platform/Velmir/VelmirArray.h"
#include "Platform/Velmir/VelmirException.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirString.h"

namespace KorvaEngine
{
namespace
{
// Exposes the engine's transform hierarchy and rectangle layout to managed-style code. Most
// methods hold a function-local static Binding, built on first use from the managed signature, and
// pass structs by pointer through the small helpers below. The rest is computed here from those
// calls: axis vectors, Euler angles, orbiting, child enumeration, and the offsets, insets and
// corners of a rectangle. No transform state is kept on this side, so each getter asks the engine
// again. The one piece of shared state is the static list of reapply handlers, which is changed
// and read atomically.
template <typename T> T ReadInjected(Transform* self, Binding<void(Transform*, T*)>& binding)
{
    T result{};
    binding(self, &result);
    return result;
}

// The binding takes a mutable pointer, so it gets the address of a local copy; anything it wrote
// there would be dropped.
template <typename T> void WriteInjected(Transform* self, Binding<void(Transform*, T*)>& binding, T value)
{
    T local = value;
    binding(self, &local);
}

// Input and output have separate slots, so the binding can write the result while still reading
// the input. The result stays zero if nothing is written.
Vector3 Map(Transform* self, Binding<void(Transform*, Vector3*, Vector3*)>& binding, Vector3 in)
{
    Vector3 local = in;
    Vector3 result(0.0f, 0.0f, 0.0f);
    binding(self, &local, &result);
    return result;
}
} // namespace

Vector3 Transform::get_position()
{
    // The "&" in the signature is a by-reference struct, matched by the pointer in the Binding
    // type. That type also fixes T for the helper, so the two must be changed together.
    static Binding<void(Transform*, Vector3*)> s_Binding("KorvaEngine.Transform::get_position_Injected(KorvaEngine.Vector3&)");
    return ReadInjected(this, s_Binding);
}

void Transform::set_position(Vector3 value)
{
    static Binding<void(Transform*, Vector3*)> s_Binding("KorvaEngine.Transform::set_position_Injected(KorvaEngine.Vector3&)");
    WriteInjected(this, s_Binding, value);
}

Vector3 Transform::get_localPosition()
{
    static Binding<void(Transform*, Vector3*)> s_Binding(
        "KorvaEngine.Transform::get_localPosition_Injected(KorvaEngine.Vector3&)");
    return ReadInjected(this, s_Binding);
}

void Transform::set_localPosition(Vector3 value)
{
    static Binding<void(Transform*, Vector3*)> s_Binding(
        "KorvaEngine.Transform::set_localPosition_Injected(KorvaEngine.Vector3&)");
    WriteInjected(this, s_Binding, value);
}

Quaternion Transform::get_rotation()
{
    static Binding<void(Transform*, Quaternion*)> s_Binding(
        "KorvaEngine.Transform::get_rotation_Injected(KorvaEngine.Quaternion&)");
    return ReadInjected(this, s_Binding);
}

void Transform::set_rotation(Quaternion value)
{
    static Binding<void(Transform*, Quaternion*)> s_Binding(
        "KorvaEngine.Transform::set_rotation_Injected(KorvaEngine.Quaternion&)");
    WriteInjected(this, s_Binding, value);
}

Quaternion Transform::get_localRotation()
{
    static Binding<void(Transform*, Quaternion*)> s_Binding(
        "KorvaEngine.Transform::get_localRotation_Injected(KorvaEngine.Quaternion&)");
    return ReadInjected(this, s_Binding);
}

void Transform::set_localRotation(Quaternion value)
{
    static Binding<void(Transform*, Quaternion*)> s_Binding(
        "KorvaEngine.Transform::set_localRotation_Injected(KorvaEngine.Quaternion&)");
    WriteInjected(this, s_Binding, value);
}

Vector3 Transform::get_localScale()
{
    static Binding<void(Transform*, Vector3*)> s_Binding("KorvaEngine.Transform::get_localScale_Injected(KorvaEngine.Vector3&)");
    return ReadInjected(this, s_Binding);
}

void Transform::set_localScale(Vector3 value)
{
    static Binding<void(Transform*, Vector3*)> s_Binding("KorvaEngine.Transform::set_localScale_Injected(KorvaEngine.Vector3&)");
    WriteInjected(this, s_Binding, value);
}

Matrix4x4 Transform::get_worldToLocalMatrix()
{
    static Binding<void(Transform*, Matrix4x4*)> s_Binding(
        "KorvaEngine.Transform::get_worldToLocalMatrix_Injected(KorvaEngine.Matrix4x4&)");
    return ReadInjected(this, s_Binding);
}

Matrix4x4 Transform::get_localToWorldMatrix()
{
    static Binding<void(Transform*, Matrix4x4*)> s_Binding(
        "KorvaEngine.Transform::get_localToWorldMatrix_Injected(KorvaEngine.Matrix4x4&)");
    return ReadInjected(this, s_Binding);
}

Vector3 Transform::TransformDirection(Vector3 direction)
{
    static Binding<void(Transform*, Vector3*, Vector3*)> s_Binding(
        "KorvaEngine.Transform::TransformDirection_Injected(KorvaEngine.Vector3&,KorvaEngine.Vector3&)");
    return Map(this, s_Binding, direction);
}

Vector3 Transform::TransformVector(Vector3 vector)
{
    static Binding<void(Transform*, Vector3*, Vector3*)> s_Binding(
        "KorvaEngine.Transform::TransformVector_Injected(KorvaEngine.Vector3&,KorvaEngine.Vector3&)");
    return Map(this, s_Binding, vector);
}

Vector3 Transform::TransformPoint(Vector3 position)
{
    static Binding<void(Transform*, Vector3*, Vector3*)> s_Binding(
        "KorvaEngine.Transform::TransformPoint_Injected(KorvaEngine.Vector3&,KorvaEngine.Vector3&)");
    return Map(this, s_Binding, position);
}

Vector3 Transform::InverseTransformPoint(Vector3 position)
{
    static Binding<void(Transform*, Vector3*, Vector3*)> s_Binding(
        "KorvaEngine.Transform::InverseTransformPoint_Injected(KorvaEngine.Vector3&,KorvaEngine.Vector3&)");
    return Map(this, s_Binding, position);
}

// Takes the angle in radians and the axis in world space. Rotate and RotateAround convert from
// degrees before they call it.
void Transform::RotateAroundInternal(Vector3 axis, float angle)
{
    static Binding<void(Transform*, Vector3*, float)> s_Binding(
        "KorvaEngine.Transform::RotateAroundInternal_Injected(KorvaEngine.Vector3&,System.Single)");
    Vector3 local = axis;
    s_Binding(this, &local, angle);
}

Transform* Transform::get_parent()
{
    return get_parentInternal();
}

Transform* Transform::get_parentInternal()
{
    static Binding<Transform*(Transform*)> s_Binding("KorvaEngine.Transform::GetParent()");
    return s_Binding(this);
}

void Transform::set_parent(Transform* value)
{
    // Matches that exact class only, so an instance of a derived class gives no warning. The
    // warning does not stop the call: the parent is still changed below.
    if (VelmirObjectGetClass(this) == GetCoreModuleClasses().rectTransform)
        DebugLog::LogWarning(VelmirStringNew(kRectTransformParentWarning), this);
    SetParent(value, true);
}

// Same effect as set_parent without the warning, for callers that reparent such a transform on
// purpose.
void Transform::set_parentInternal(Transform* value)
{
    SetParent(value, true);
}

// Keeps the world position by default; the overload with the flag is the one that reaches the
// engine.
void Transform::SetParent(Transform* parent)
{
    SetParent(parent, true);
}

void Transform::SetParent(Transform* parent, bool worldPositionStays)
{
    static Binding<void(Transform*, Transform*, bool)> s_Binding(
        "KorvaEngine.Transform::SetParent(KorvaEngine.Transform,System.Boolean)");
    s_Binding(this, parent, worldPositionStays);
}

int32_t Transform::get_childCount()
{
    static Binding<int32_t(Transform*)> s_Binding("KorvaEngine.Transform::get_childCount()");
    return s_Binding(this);
}

// The index is passed on without a range check here; TransformEnumerator relies on this call too.
Transform* Transform::GetChild(int32_t index)
{
    static Binding<Transform*(Transform*, int32_t)> s_Binding("KorvaEngine.Transform::GetChild(System.Int32)");
    return s_Binding(this, index);
}

void Transform::SetAsFirstSibling()
{
    static Binding<void(Transform*)> s_Binding("KorvaEngine.Transform::SetAsFirstSibling()");
    s_Binding(this);
}

bool Transform::IsChildOf(Transform* parent)
{
    static Binding<bool(Transform*, Transform*)> s_Binding("KorvaEngine.Transform::IsChildOf(KorvaEngine.Transform)");
    return s_Binding(this, parent);
}

// The three axis getters rotate a unit axis by the world rotation. Scale does not enter, so a
// scaled transform still gives unit-length axes.
Vector3 Transform::get_right()
{
    return Quaternion::op_Multiply(get_rotation(), Vector3::get_right());
}

Vector3 Transform::get_up()
{
    return Quaternion::op_Multiply(get_rotation(), Vector3::get_up());
}

Vector3 Transform::get_forward()
{
    return Quaternion::op_Multiply(get_rotation(), Vector3::get_forward());
}

// Derived from the quaternion on each read, so angles that were set may come back as a different
// triple for the same rotation. Adding to one component in a read-and-write loop is therefore
// unreliable.
Vector3 Transform::get_eulerAngles()
{
    return get_rotation().get_eulerAngles();
}

void Transform::set_eulerAngles(Vector3 value)
{
    set_rotation(Quaternion::Euler(value));
}

Vector3 Transform::get_localEulerAngles()
{
    return get_localRotation().get_eulerAngles();
}

// The angle is in degrees. Any relativeTo other than kSpaceSelf means the axis is already in world
// space.
void Transform::Rotate(Vector3 axis, float angle, int32_t relativeTo)
{
    // A transform is its own component's transform: the local axis maps through this one.
    const Vector3 worldAxis = relativeTo == kSpaceSelf ? TransformDirection(axis) : axis;
    // For example, 180 degrees is passed on as about 3.1416.
    RotateAroundInternal(worldAxis, angle * kTransformDegreesToRadians);
}

void Transform::Rotate(Vector3 axis, float angle)
{
    Rotate(axis, angle, kSpaceSelf);
}

// Moves the transform along a circle about the point, then turns it by the same angle so that it
// keeps its side towards the point. With point (1, 0, 0), position (2, 0, 0), axis y and 180
// degrees, the offset (1, 0, 0) becomes (-1, 0, 0) and the new position is the origin.
void Transform::RotateAround(Vector3 point, Vector3 axis, float angle)
{
    const Vector3 position = get_position();
    // AngleAxis takes degrees, unlike RotateAroundInternal below, which needs the conversion.
    const Quaternion rotation = Quaternion::AngleAxis(angle, axis);
    const Vector3 offset = Quaternion::op_Multiply(rotation, Vector3::op_Subtraction(position, point));
    set_position(Vector3::op_Addition(point, offset));
    RotateAroundInternal(axis, angle * kTransformDegreesToRadians);
}

VelmirObject* Transform::GetEnumerator()
{
    auto* enumerator = static_cast<TransformEnumerator*>(VelmirObjectNew(GetCoreModuleClasses().transformEnumerator));
    enumerator->m_Outer = this;
    // One before the first child, so the enumerator has no current child until MoveNext is called.
    enumerator->m_CurrentIndex = -1;
    return enumerator;
}

bool TransformEnumerator::MoveNext()
{
    if (m_Outer == nullptr)
        VelmirRaiseNullReferenceException();
    // The count is read again on each step, so children added or removed during the loop change
    // where it ends. With two children the index goes 0, 1, then 2, which returns false.
    const int32_t count = m_Outer->get_childCount();
    return ++m_CurrentIndex < count;
}

// Valid only after a MoveNext that returned true. Before that the index is -1, and after the end
// it is at least the child count; either goes to GetChild as it is.
VelmirObject* TransformEnumerator::get_Current()
{
    if (m_Outer == nullptr)
        VelmirRaiseNullReferenceException();
    return m_Outer->GetChild(m_CurrentIndex);
}

void TransformEnumerator::Reset()
{
    m_CurrentIndex = -1;
}
Rect RectTransform::get_rect()
{
    // The Binding takes a Transform*, not a RectTransform*, so the rectangle properties can share
    // the helpers above.
    static Binding<void(Transform*, Rect*)> s_Binding("KorvaEngine.RectTransform::get_rect_Injected(KorvaEngine.Rect&)");
    return ReadInjected<Rect>(this, s_Binding);
}

Vector2 RectTransform::get_anchorMin()
{
    static Binding<void(Transform*, Vector2*)> s_Binding(
        "KorvaEngine.RectTransform::get_anchorMin_Injected(KorvaEngine.Vector2&)");
    return ReadInjected<Vector2>(this, s_Binding);
}

void RectTransform::set_anchorMin(Vector2 value)
{
    static Binding<void(Transform*, Vector2*)> s_Binding(
        "KorvaEngine.RectTransform::set_anchorMin_Injected(KorvaEngine.Vector2&)");
    WriteInjected<Vector2>(this, s_Binding, value);
}

Vector2 RectTransform::get_anchorMax()
{
    static Binding<void(Transform*, Vector2*)> s_Binding(
        "KorvaEngine.RectTransform::get_anchorMax_Injected(KorvaEngine.Vector2&)");
    return ReadInjected<Vector2>(this, s_Binding);
}

void RectTransform::set_anchorMax(Vector2 value)
{
    static Binding<void(Transform*, Vector2*)> s_Binding(
        "KorvaEngine.RectTransform::set_anchorMax_Injected(KorvaEngine.Vector2&)");
    WriteInjected<Vector2>(this, s_Binding, value);
}

Vector2 RectTransform::get_anchoredPosition()
{
    static Binding<void(Transform*, Vector2*)> s_Binding(
        "KorvaEngine.RectTransform::get_anchoredPosition_Injected(KorvaEngine.Vector2&)");
    return ReadInjected<Vector2>(this, s_Binding);
}

void RectTransform::set_anchoredPosition(Vector2 value)
{
    static Binding<void(Transform*, Vector2*)> s_Binding(
        "KorvaEngine.RectTransform::set_anchoredPosition_Injected(KorvaEngine.Vector2&)");
    WriteInjected<Vector2>(this, s_Binding, value);
}

Vector2 RectTransform::get_sizeDelta()
{
    static Binding<void(Transform*, Vector2*)> s_Binding(
        "KorvaEngine.RectTransform::get_sizeDelta_Injected(KorvaEngine.Vector2&)");
    return ReadInjected<Vector2>(this, s_Binding);
}

void RectTransform::set_sizeDelta(Vector2 value)
{
    static Binding<void(Transform*, Vector2*)> s_Binding(
        "KorvaEngine.RectTransform::set_sizeDelta_Injected(KorvaEngine.Vector2&)");
    WriteInjected<Vector2>(this, s_Binding, value);
}

Vector2 RectTransform::get_pivot()
{
    static Binding<void(Transform*, Vector2*)> s_Binding("KorvaEngine.RectTransform::get_pivot_Injected(KorvaEngine.Vector2&)");
    return ReadInjected<Vector2>(this, s_Binding);
}

void RectTransform::set_pivot(Vector2 value)
{
    static Binding<void(Transform*, Vector2*)> s_Binding("KorvaEngine.RectTransform::set_pivot_Injected(KorvaEngine.Vector2&)");
    WriteInjected<Vector2>(this, s_Binding, value);
}

// The lower-left corner measured from the anchors: the pivot sits at the anchored position, and
// size * pivot lies below and left of it. Position 10, size 100 and pivot 0.5 give -40.
Vector2 RectTransform::get_offsetMin()
{
    const Vector2 position = get_anchoredPosition();
    const Vector2 size = get_sizeDelta();
    const Vector2 pivot = get_pivot();
    return Vector2{position.x - size.x * pivot.x, position.y - size.y * pivot.y};
}

// Moves the lower-left corner and leaves the upper-right one in place. From position 10, size 100
// and pivot 0.5, setting -20 gives an offset of 20, size 80 and position 20; the far corner is
// still 20 + 40 = 60.
void RectTransform::set_offsetMin(Vector2 value)
{
    // All old values are read before the first write, so both results come from the same starting
    // layout.
    const Vector2 current = get_offsetMin();
    const Vector2 offset = Vector2{value.x - current.x, value.y - current.y};
    const Vector2 size = get_sizeDelta();
    const Vector2 position = get_anchoredPosition();
    const Vector2 pivot = get_pivot();
    set_sizeDelta(Vector2{size.x - offset.x, size.y - offset.y});
    // Only the part of the change on the far side of the pivot shifts the position; with pivot 1
    // the position does not move at all.
    set_anchoredPosition(Vector2{position.x + offset.x * (1.0f - pivot.x), position.y + offset.y * (1.0f - pivot.y)});
}

// Counterpart of get_offsetMin, using the share of the size beyond the pivot: 10 + 100 * 0.5 = 60.
// The two offsets always differ by the size delta, up to rounding.
Vector2 RectTransform::get_offsetMax()
{
    const Vector2 position = get_anchoredPosition();
    const Vector2 size = get_sizeDelta();
    const Vector2 pivot = get_pivot();
    return Vector2{position.x + size.x * (1.0f - pivot.x), position.y + size.y * (1.0f - pivot.y)};
}

// Mirror of set_offsetMin: growth adds to the size and the lower-left corner stays. Setting 80 in
// the same example gives size 120 and position 20, so the near corner remains 20 - 60 = -40.
void RectTransform::set_offsetMax(Vector2 value)
{
    const Vector2 current = get_offsetMax();
    const Vector2 offset = Vector2{value.x - current.x, value.y - current.y};
    const Vector2 size = get_sizeDelta();
    const Vector2 position = get_anchoredPosition();
    const Vector2 pivot = get_pivot();
    set_sizeDelta(Vector2{size.x + offset.x, size.y + offset.y});
    set_anchoredPosition(Vector2{position.x + offset.x * pivot.x, position.y + offset.y * pivot.y});
}

// Pins one axis to a parent edge and leaves the other axis as it was. An edge value that is not
// top, bottom or right is handled as left.
void RectTransform::SetInsetAndSizeFromParentEdge(int32_t edge, float inset, float size)
{
    const int axis = (edge == kRectEdgeTop || edge == kRectEdgeBottom) ? 1 : 0;
    const bool farEdge = edge == kRectEdgeTop || edge == kRectEdgeRight;
    // Both anchors get this value, so they span nothing on the axis and the size delta set below
    // is the actual size.
    const float anchor = farEdge ? 1.0f : 0.0f;
    Vector2 anchorMin = get_anchorMin();
    Vector2 anchorMax = get_anchorMax();
    (axis == 0 ? anchorMin.x : anchorMin.y) = anchor;
    (axis == 0 ? anchorMax.x : anchorMax.y) = anchor;
    set_anchorMin(anchorMin);
    set_anchorMax(anchorMax);
    Vector2 sizeDelta = get_sizeDelta();
    (axis == 0 ? sizeDelta.x : sizeDelta.y) = size;
    set_sizeDelta(sizeDelta);
    // The position refers to the pivot, so the pivot's distance from the edge is added to the
    // inset. With inset 10, size 100 and pivot 0.5 the left edge gives 60 and the right edge -60,
    // negative because the far edge is approached from inside.
    const Vector2 pivot = get_pivot();
    const float pivotOnAxis = axis == 0 ? pivot.x : pivot.y;
    Vector2 position = get_anchoredPosition();
    (axis == 0 ? position.x : position.y) = farEdge ? -inset - size * (1.0f - pivotOnAxis) : inset + size * pivotOnAxis;
    set_anchoredPosition(position);
}

Vector2 RectTransform::GetParentSize()
{
    Transform* parent = get_parent();
    // The validity test has to come first, since the class is read from the parent object. A
    // missing parent or one without a rectangle counts as size zero, and the class test is what
    // justifies the downcast below.
    if (!Object::op_Implicit(parent) ||
        !VelmirClassIsSubclassOf(VelmirObjectGetClass(parent), GetCoreModuleClasses().rectTransform, false))
        return Vector2{0.0f, 0.0f};
    const Rect rect = static_cast<RectTransform*>(parent)->get_rect();
    return Vector2{rect.m_Width, rect.m_Height};
}

namespace
{
constexpr uintptr_t kRectCornerCount = 4;

// The four corner slots of a Vector3 array, or null after logging `error` when the array cannot hold them.
Vector3* RectCornerSlots(VelmirArray* corners, const char* error)
{
    // A longer array is accepted and its remaining elements stay untouched. Only the length is
    // tested, so the caller must pass an array whose elements are Vector3.
    if (corners == nullptr || VelmirArrayGetLength(corners) < kRectCornerCount)
    {
        DebugLog::LogError(VelmirStringNew(error));
        return nullptr;
    }
    return static_cast<Vector3*>(VelmirArrayAddressAt(corners, sizeof(Vector3), 0));
}

// Writes bottom-left, top-left, top-right, bottom-right, in the rectangle's own space with z = 0.
// The slots must have room for four; both callers get them from RectCornerSlots.
void WriteLocalCorners(RectTransform& self, Vector3* slots)
{
    const Rect rect = self.get_rect();
    const float right = rect.m_XMin + rect.m_Width;
    const float top = rect.m_YMin + rect.m_Height;
    slots[0] = Vector3(rect.m_XMin, rect.m_YMin, 0.0f);
    slots[1] = Vector3(rect.m_XMin, top, 0.0f);
    slots[2] = Vector3(right, top, 0.0f);
    slots[3] = Vector3(right, rect.m_YMin, 0.0f);
}
} // namespace

void RectTransform::GetLocalCorners(VelmirArray* corners)
{
    if (Vector3* slots = RectCornerSlots(corners, kRectLocalCornersError))
        WriteLocalCorners(*this, slots);
}

void RectTransform::GetWorldCorners(VelmirArray* corners)
{
    Vector3* slots = RectCornerSlots(corners, kRectWorldCornersError);
    if (slots == nullptr)
        return;
    // The caller's array doubles as the work buffer: it holds local corners first, and each is
    // then replaced by its world position.
    WriteLocalCorners(*this, slots);
    // Fetched once, so all four corners go through the same matrix.
    const Matrix4x4 localToWorld = get_localToWorldMatrix();
    for (uintptr_t i = 0; i < kRectCornerCount; ++i)
        slots[i] = localToWorld.MultiplyPoint(slots[i]);
}

// The real size is the size delta plus the part of the parent spanned by the anchors, so that part
// is subtracted. For size 300 in a parent of 400 with anchors 0.25 and 0.75, the delta is 300 -
// 400 * 0.5 = 100. Without a rectangular parent the delta is simply the size.
void RectTransform::SetSizeWithCurrentAnchors(int32_t axis, float size)
{
    Vector2 sizeDelta = get_sizeDelta();
    const Vector2 parentSize = GetParentSize();
    const Vector2 anchorMax = get_anchorMax();
    const Vector2 anchorMin = get_anchorMin();
    // The component accesses raise for an axis other than 0 and 1, before anything is written.
    sizeDelta.set_Item(axis, size - parentSize.get_Item(axis) * (anchorMax.get_Item(axis) - anchorMin.get_Item(axis)));
    set_sizeDelta(sizeDelta);
}
} // namespace KorvaEngine

namespace KorvaEngine
{
// Null means no handlers. Access goes through std::atomic_ref, as a plain read or write could race
// with a concurrent add or remove.
VelmirDelegate* RectTransform::reapplyDrivenProperties = nullptr;

namespace
{
// Replaces the handler list by compare-and-swap until no other thread changed it meanwhile.
template <typename Change> void RectTransformReplaceReapply(Change change)
{
    std::atomic_ref<VelmirDelegate*> slot(RectTransform::reapplyDrivenProperties);
    VelmirDelegate* current = slot.load(std::memory_order_acquire);
    // A failed exchange reloads current, and change then runs again on the new list. It can
    // therefore run several times and must do nothing but compute a list from its argument. The
    // weak form may also fail without a real conflict, which only costs another round.
    while (!slot.compare_exchange_weak(current, change(current), std::memory_order_acq_rel, std::memory_order_acquire))
    {
    }
}
} // namespace

void RectTransform::add_reapplyDrivenProperties(VelmirDelegate* value)
{
    RectTransformReplaceReapply([value](VelmirDelegate* current) { return VelmirDelegateCombine(current, value); });
}

void RectTransform::remove_reapplyDrivenProperties(VelmirDelegate* value)
{
    RectTransformReplaceReapply([value](VelmirDelegate* current) { return VelmirDelegateRemove(current, value); });
}

void RectTransform::SendReapplyDrivenProperties(RectTransform* driven)
{
    // Loaded once, so the null test and the call below use the same list even if a handler is
    // added or removed meanwhile.
    VelmirDelegate* listeners = std::atomic_ref<VelmirDelegate*>(reapplyDrivenProperties).load(std::memory_order_acquire);
    if (listeners == nullptr)
        return;
    void* arguments[] = {driven};
    // The invocation hands back a handler's exception through this pointer; it is raised again
    // below so that it reaches the caller instead of being lost.
    VelmirException* exception = nullptr;
    VelmirDelegateInvoke(listeners, arguments, &exception);
    if (exception != nullptr)
        VelmirRaiseException(exception);
}
} // namespace KorvaEngine
