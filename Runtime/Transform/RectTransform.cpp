// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Transform/RectTransform.h"

#include <bit>
#include <cstdlib>

#include "Runtime/BaseClasses/GameManagerTable.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GenericPropertyBinding.h"
#include "Runtime/BaseClasses/MessageDescriptor.h"
#include "Runtime/BaseClasses/MessageDispatchTable.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Modules/PlayerLoopCallbacks.h"
#include "Runtime/Serialize/Transfer/BinaryReadTransfer.h"
#include "Runtime/Serialize/Transfer/BinaryWriteTransfer.h"
#include "Runtime/Serialize/Transfer/FieldNameConversionRegistry.h"
#include "Runtime/Serialize/Transfer/PPtrRemapTransfer.h"
#include "Runtime/Serialize/Transfer/SerializeMath.h"
#include "Runtime/Serialize/Transfer/TypeTreeBuildTransfer.h"
#include "Runtime/Serialize/Transfer/TypeTreeReadTransfer.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchy.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"

// The object layout the rest of the engine is built against.
static_assert(sizeof(UI::RectTransform) == 248);

MessageDescriptor kOnRectTransformDimensionsChange("OnRectTransformDimensionsChange", kMessageSendToScripts);
MessageDescriptor kOnRectTransformRemoved("OnRectTransformRemoved", kMessageSendToScripts);

namespace
{
// Nesting of rectangle updates (main thread only): a value setter reached from inside another update does not
// fold pending transform changes again.
int32_t s_RectUpdateDepth = 0;

// Counts one level of update for as long as it lives, so an early return lowers the counter too.
// The outermost update sees a depth of 1. Copying is deleted because a copy would lower the
// counter without having raised it.
struct RectUpdateDepthScope
{
    RectUpdateDepthScope() { ++s_RectUpdateDepth; }
    ~RectUpdateDepthScope() { --s_RectUpdateDepth; }
    RectUpdateDepthScope(const RectUpdateDepthScope&) = delete;
    RectUpdateDepthScope& operator=(const RectUpdateDepthScope&) = delete;
};

// Change system of rect transform nodes whose position was written through the Transform interface, and the
// hierarchy system that tells a re-parented rect transform to refit.
int32_t s_GlobalChangeSystem = -1;
// Both system ids are -1 until InitializeClass registers them, and a negative id means there is no
// system yet.
int32_t s_ParentHierarchySystem = -1;

RectTransformHooks s_Hooks = {nullptr, nullptr};
GenericPropertyBinding* s_AnimationBinding = nullptr;

constexpr Vector2f kCentre(0.5f, 0.5f);
constexpr Vector2f kDefaultSizeDelta(100.0f, 100.0f);
constexpr int32_t kMaxUlps = 10;

// The mask of the class's change system in a node's `changedSystems`. Before registration it is 0,
// which avoids a shift by a negative count and makes each test against the mask report no pending
// move.
uint64_t GlobalChangeSystemBit()
{
    return s_GlobalChangeSystem >= 0 ? uint64_t(1) << s_GlobalChangeSystem : 0;
}

// Equal within `kMaxUlps` representable floats. Values of opposite sign are equal only when they compare equal as
// floats (+0 and -0).
bool CompareApproximatelyUlps(float a, float b)
{
    // For floats of the same sign, neighbouring values have neighbouring bit patterns, so the
    // integer difference counts the representable steps between them. Ten steps above 1.0 is about
    // 1.0000012. The tolerance shrinks with the values, so 0 and 1e-30 count as different.
    const int32_t ia = std::bit_cast<int32_t>(a);
    const int32_t ib = std::bit_cast<int32_t>(b);
    if ((ia < 0) != (ib < 0))
        return a == b;
    return std::abs(static_cast<int64_t>(ia) - static_cast<int64_t>(ib)) <= kMaxUlps;
}

bool CompareApproximatelyUlps(const Vector2f& a, const Vector2f& b)
{
    return CompareApproximatelyUlps(a.x, b.x) && CompareApproximatelyUlps(a.y, b.y);
}

Vector2f Scale(const Vector2f& a, const Vector2f& b)
{
    return Vector2f(a.x * b.x, a.y * b.y);
}

bool IsRectTransform(const Transform* transform)
{
    return transform != nullptr && transform->Is<UI::RectTransform>();
}

// An anchored position is relative to the parent's rectangle, so moves still pending must be
// folded in while the old parent is in place. After the change they would be measured against the
// new parent.
void OnBeforeParentChanged(Component*, int, MessageData&)
{
    UI::RectTransform::UpdateRectTransforms();
}

// The animatable properties: getters and setters of the binding.
UI::RectTransform& AsRect(Object& target)
{
    return static_cast<UI::RectTransform&>(target);
}

float GetLocalPositionZ(Object& target)
{
    return AsRect(target).GetLocalPosition().z;
}

void SetLocalPositionZ(Object& target, float value)
{
    UI::RectTransform& rect = AsRect(target);
    const Vector3f local = rect.GetLocalPosition();
    if (local.z == value)
        return;
    // Depth takes no part in the rectangle, so x and y are written back as read and no anchored
    // value changes.
    rect.SetLocalPositionWithSystems(Vector3f(local.x, local.y, value), 0);
    // 16 contains none of the quiet bits 1, 4 and 8 of AwakeAfterLoad, so this refits the
    // rectangle with messages and lets scripts reapply the values they drive.
    rect.AwakeAfterLoad(16);
}

template <int Axis> float GetAnchoredPositionAxis(Object& target)
{
    return AsRect(target).GetAnchoredPosition()[Axis];
}

template <int Axis> void SetAnchoredPositionAxis(Object& target, float value)
{
    UI::RectTransform& rect = AsRect(target);
    // The getter folds in pending moves first, so the axis that is not animated keeps its latest
    // place when the pair is written back.
    Vector2f position = rect.GetAnchoredPosition();
    position[Axis] = value;
    rect.SetAnchoredPosition(position);
    rect.SendReapplyDrivenProperties();
}

// The four plain fields share one pattern: read the field, or write one component through its setter.
template <const Vector2f& (UI::RectTransform::*Get)() const, void (UI::RectTransform::*Set)(const Vector2f&), int Axis>
float GetFieldAxis(Object& target)
{
    return (AsRect(target).*Get)()[Axis];
}

template <const Vector2f& (UI::RectTransform::*Get)() const, void (UI::RectTransform::*Set)(const Vector2f&), int Axis>
void SetFieldAxis(Object& target, float value)
{
    UI::RectTransform& rect = AsRect(target);
    // This must be a copy. The getter returns a reference to the member itself, and SetValue
    // compares the new value with that member to decide whether anything changed.
    Vector2f field = (rect.*Get)();
    field[Axis] = value;
    (rect.*Set)(field);
    rect.SendReapplyDrivenProperties();
}

// The accessors are template arguments, so each instantiation is a plain function without state
// whose address can be registered. Axis 0 is x and axis 1 is y.
template <const Vector2f& (UI::RectTransform::*Get)() const, void (UI::RectTransform::*Set)(const Vector2f&)>
void RegisterFieldProperties(GenericPropertyBinding& binding, const char* nameX, const char* nameY)
{
    const Type* floatType = TypeOf<NonObjectType::Float>();
    binding.RegisterProperty(nameX, floatType, &GetFieldAxis<Get, Set, 0>, &SetFieldAxis<Get, Set, 0>, false);
    binding.RegisterProperty(nameY, floatType, &GetFieldAxis<Get, Set, 1>, &SetFieldAxis<Get, Set, 1>, false);
}
} // namespace

namespace UI
{
// The zero rectangle is a placeholder: the dirty flag makes the first read compute the real one.
// Without a rect transform parent these defaults give x and y of -50 and a size of 100 x 100,
// since the pivot lies in the middle.
RectTransform::RectTransform(MemLabelId label)
    : Transform(label), m_Rect{0.0f, 0.0f, 0.0f, 0.0f}, m_AnchorMin(kCentre), m_AnchorMax(kCentre),
      m_AnchoredPosition(0.0f, 0.0f), m_SizeDelta(kDefaultSizeDelta), m_Pivot(kCentre), m_AnchorsWinOnce(0), m_RectDirty(1)
{
}

RectTransform::~RectTransform() = default;

void RectTransform::InitializeClass()
{
    s_GlobalChangeSystem = GetTransformChangeDispatch().RegisterSystemForType("gRectTransformGlobalTChangeSystem",
                                                                              TypeOf<RectTransform>(), kTransformChangePosition);
    s_ParentHierarchySystem = GetTransformHierarchyChangeDispatch().RegisterSystem(
        "gRectTransformParentHierarchyChangeSystem", kHierarchyChangeParent, &RectTransform::OnParentHierarchyChanged);
    // Transform receives the id returned just above, so this has to follow the registration.
    Transform::SetRectTransformHierarchySystem(s_ParentHierarchySystem);
    GetMessageDispatchTable().RegisterCallback(TypeOf<RectTransform>(), kOnBeforeTransformParentChanged, &OnBeforeParentChanged,
                                               nullptr);
    CreateAnimationBinding();
    // Data written before the anchored position had its name stored it as "m_Position".
    RegisterFieldNameConversion("RectTransform", "m_Position", "m_AnchoredPosition");
    PlayerLoopCallbacks::Get().stepFunctions[kPostLateUpdateUpdateRectTransform] = &RectTransform::UpdateRectTransforms;
}

// Goes backwards through start-up. The player-loop step is cleared before the change system it
// reads is unregistered, and Transform is given -1 before the hierarchy system behind its id goes
// away.
void RectTransform::CleanupClass()
{
    PlayerLoopCallbacks::Get().stepFunctions[kPostLateUpdateUpdateRectTransform] = nullptr;
    DestroyAnimationBinding();
    Transform::SetRectTransformHierarchySystem(-1);
    GetTransformHierarchyChangeDispatch().UnregisterSystem(s_ParentHierarchySystem);
    GetTransformChangeDispatch().UnregisterSystem(s_GlobalChangeSystem);
}

void RectTransform::CreateAnimationBinding()
{
    const AnimationBindingRegistrar* registrar = GetAnimationBindingRegistrar();
    // The second test keeps a repeated call from replacing a binding that is already registered,
    // which would leak the first one.
    if (registrar == nullptr || s_AnimationBinding != nullptr)
        return;
    s_AnimationBinding = KORVA_NEW(GenericPropertyBinding, kMemAnimation)();
    GenericPropertyBinding& binding = *s_AnimationBinding;
    const Type* floatType = TypeOf<NonObjectType::Float>();
    // Of the local position only z can be animated here: x and y are derived from the anchors,
    // pivot and anchored position, and UpdateRect would overwrite them.
    binding.RegisterProperty("m_LocalPosition.z", floatType, &GetLocalPositionZ, &SetLocalPositionZ, false);
    binding.RegisterProperty("m_AnchoredPosition.x", floatType, &GetAnchoredPositionAxis<0>, &SetAnchoredPositionAxis<0>, false);
    binding.RegisterProperty("m_AnchoredPosition.y", floatType, &GetAnchoredPositionAxis<1>, &SetAnchoredPositionAxis<1>, false);
    RegisterFieldProperties<&RectTransform::GetAnchorMin, &RectTransform::SetAnchorMin>(binding, "m_AnchorMin.x",
                                                                                        "m_AnchorMin.y");
    RegisterFieldProperties<&RectTransform::GetAnchorMax, &RectTransform::SetAnchorMax>(binding, "m_AnchorMax.x",
                                                                                        "m_AnchorMax.y");
    RegisterFieldProperties<&RectTransform::GetSizeDelta, &RectTransform::SetSizeDelta>(binding, "m_SizeDelta.x",
                                                                                        "m_SizeDelta.y");
    RegisterFieldProperties<&RectTransform::GetPivot, &RectTransform::SetPivot>(binding, "m_Pivot.x", "m_Pivot.y");
    registrar->registerBinding(TypeOf<RectTransform>(), kAnimationBindingType, s_AnimationBinding);
}

void RectTransform::DestroyAnimationBinding()
{
    KORVA_DELETE(s_AnimationBinding, kMemAnimation);
    // Clearing the pointer lets CreateAnimationBinding build a new binding later and makes
    // GetAnimationBinding return null instead of a freed object.
    s_AnimationBinding = nullptr;
}

GenericPropertyBinding* RectTransform::GetAnimationBinding()
{
    return s_AnimationBinding;
}

void RectTransform::SetHooks(const RectTransformHooks* hooks)
{
    // The hooks are copied, so the caller's struct need not outlive the call.
    s_Hooks = hooks != nullptr ? *hooks : RectTransformHooks{nullptr, nullptr};
}

void RectTransform::SetReapplyDrivenPropertiesHook(void (*hook)(RectTransform& rectTransform))
{
    s_Hooks.reapplyDrivenProperties = hook;
}

// Turns the two anchor fractions into points in the parent's space. For a parent rectangle at
// (-100, -50) sized 200 x 100, anchors (0, 0) and (1, 0.5) give the corners (-100, -50) and (100,
// 0). Without a rect transform as parent the rectangle is all zero, so both corners are the origin
// and the anchors have no effect.
void RectTransform::GetAnchorCorners(Vector2f* outMin, Vector2f* outMax)
{
    Rectf parentRect{0.0f, 0.0f, 0.0f, 0.0f};
    Transform* father = GetParent();
    if (IsRectTransform(father))
    {
        RectTransform* parent = static_cast<RectTransform*>(father);
        // A stale parent is refitted first, without messages. Its own update comes through here
        // again, so dirty rect transforms further up the unbroken chain are refitted before it.
        if (parent->m_RectDirty != 0)
            parent->UpdateRectAndChildren(false);
        parentRect = parent->m_Rect;
    }
    *outMin = Vector2f(parentRect.x + parentRect.width * m_AnchorMin.x, parentRect.y + parentRect.height * m_AnchorMin.y);
    *outMax = Vector2f(parentRect.x + parentRect.width * m_AnchorMax.x, parentRect.y + parentRect.height * m_AnchorMax.y);
}

// The size is the size delta plus the distance between the anchor corners. With corners at x -100
// and 100, pivot 0.5, anchored position 0 and size delta -20, the width is 180 and x is -100 + 0 +
// 10 = -90, an inset of 10 on both sides.
Rectf RectTransform::GetRectInParentSpace(const Vector2f& minCorner, const Vector2f& maxCorner) const
{
    return Rectf{minCorner.x + m_AnchoredPosition.x - m_SizeDelta.x * m_Pivot.x,
                 minCorner.y + m_AnchoredPosition.y - m_SizeDelta.y * m_Pivot.y, m_SizeDelta.x + (maxCorner.x - minCorner.x),
                 m_SizeDelta.y + (maxCorner.y - minCorner.y)};
}

uint32_t RectTransform::UpdateRect()
{
    uint32_t flags = 0;
    Vector2f minCorner;
    Vector2f maxCorner;
    GetAnchorCorners(&minCorner, &maxCorner);

    // The pivot's place in the parent: the point at the pivot fraction between the anchor corners,
    // shifted by the anchored position. UpdateAnchoredPositionFromLocal solves the same equation
    // for the anchored position, so the two formulas must change together.
    const Vector2f reference = minCorner + m_AnchoredPosition + Scale(maxCorner - minCorner, m_Pivot);
    const Vector3f local = GetLocalPosition();
    if (local.x != reference.x || local.y != reference.y)
    {
        // The class's own bit is passed as the exception: this position comes from the rect values
        // and is not an outside move to be folded back into them.
        SetLocalPositionExcept(Vector3f(reference.x, reference.y, local.z), GlobalChangeSystemBit());
        QueueChanges();
        flags |= kLocalPositionChanged;
    }

    const Rectf inParent = GetRectInParentSpace(minCorner, maxCorner);
    // In the transform's own space the pivot is the origin, so a width of 180 with pivot 0.5 gives
    // x -90. The anchored position does not enter, so a pure shift leaves this rectangle equal and
    // does not set `kRectChanged`.
    const Rectf rect{-inParent.width * m_Pivot.x, -inParent.height * m_Pivot.y, inParent.width, inParent.height};
    if (rect.x != m_Rect.x || rect.y != m_Rect.y || rect.width != m_Rect.width || rect.height != m_Rect.height)
    {
        m_Rect = rect;
        flags |= kRectChanged;
    }
    // Cleared before the children are visited. They read this rectangle through GetAnchorCorners,
    // which would start this update again if the flag were still set.
    m_RectDirty = 0;
    return flags;
}

void RectTransform::UpdateRectAndChildren(bool sendMessages)
{
    if (!HasHierarchy())
    {
        // Nothing can be placed without a hierarchy. The flag stays set so that a later read tries
        // again.
        m_RectDirty = 1;
        return;
    }
    // A parent chain that loops (damaged data) would send the update up to the dirty parents for ever: it is
    // named as GetRoot names it and the rect stays dirty.
    if (FindTopmostAncestor(this) == nullptr)
    {
        GetRoot();
        m_RectDirty = 1;
        return;
    }
    UpdateRectAndLinkedChildren(sendMessages);
}

void RectTransform::UpdateRectAndLinkedChildren(bool sendMessages)
{
    // Children take nothing but this rectangle from their parent, so an unchanged one ends the
    // walk here. A child that is dirty itself keeps its flag and is refitted when its own
    // rectangle is read.
    if ((UpdateRect() & kRectChanged) == 0)
        return;
    // By index: a message handler below may re-parent children. Only children naming this father back: below a
    // chain that does not loop they form a tree, so the walk ends.
    dynamic_array<Transform*>& children = GetChildrenInternal();
    for (size_t i = 0; i < children.size(); ++i)
    {
        // A plain Transform child ends the walk on its branch. Rect transforms below it have no
        // parent rectangle to follow, so a change here cannot affect them.
        if (IsWalkedChild(children[i], this, this) && IsRectTransform(children[i]))
            static_cast<RectTransform*>(children[i])->UpdateRectAndLinkedChildren(sendMessages);
    }
    // Sent after the loop, so children are told before their parent, and a handler finds this
    // rectangle and those below it already refitted.
    if (sendMessages)
    {
        MessageData noData;
        SendMessageToGameObject(kOnRectTransformDimensionsChange, noData);
    }
}

// Folds moves made through the Transform interface into the anchored positions of this node and
// its marked relatives. Callers open a RectUpdateDepthScope first, so the outermost call runs at
// depth 1, while one reached from inside another update sees 2 or more and returns.
void RectTransform::ApplyPendingTransformChanges(bool sendMessages)
{
    if (s_RectUpdateDepth > 1 || !HasHierarchy())
        return;
    const uint64_t bit = GlobalChangeSystemBit();
    const TransformAccess access = GetTransformAccess();
    TransformHierarchy& hierarchy = *access.hierarchy;

    int32_t top = static_cast<int32_t>(access.nodeIndex);
    // Climbs while the direct parent is marked, so that moved parents are folded before their
    // children. With parents A, B and C above this node, from the top down, and only B and C
    // marked, the walk starts at B. An unmarked direct parent leaves it at this node.
    while (hierarchy.parentIndex[top] >= 0 && (hierarchy.changedSystems[hierarchy.parentIndex[top]] & bit) != 0)
        top = hierarchy.parentIndex[top];

    const uint32_t count = hierarchy.subtreeSize[top];
    int32_t node = top;
    // A subtree is a run of `subtreeSize` nodes along `nextNode`, beginning with its top node. A
    // negative index marks the end of the list.
    for (uint32_t i = 0; i < count && node >= 0; ++i)
    {
        const bool wasChanged = (hierarchy.changedSystems[node] & bit) != 0;
        // The bit is cleared before the update runs. A message handler may move this transform
        // again, and clearing afterwards would wipe out that new mark.
        hierarchy.changedSystems[node] &= ~bit;
        Transform* transform = hierarchy.nodeTransform[node];
        if (wasChanged && transform != nullptr && transform->GetType() == TypeOf<RectTransform>())
            static_cast<RectTransform*>(transform)->UpdateAnchoredPositionFromLocal(sendMessages);
        node = hierarchy.nextNode[node];
    }
    QueueChanges();
}

// The reverse of UpdateRect: the local position is taken as given and the anchored position
// follows from it. With both anchors at the parent's right edge, x 100, a transform moved to local
// x 70 gets the anchored x -30.
void RectTransform::UpdateAnchoredPositionFromLocal(bool sendMessages)
{
    Vector3f local = GetLocalPosition();
    Vector2f minCorner;
    Vector2f maxCorner;
    GetAnchorCorners(&minCorner, &maxCorner);
    const Vector2f pivotOffset = minCorner + Scale(maxCorner - minCorner, m_Pivot);
    // The flag is set while AwakeAfterLoad refits. In that window the stored rect values take
    // precedence, so the local position is rebuilt from them, and the subtraction below gives the
    // stored anchored position back apart from rounding.
    if (m_AnchorsWinOnce != 0)
    {
        const Vector2f reference = pivotOffset + m_AnchoredPosition;
        local = Vector3f(reference.x, reference.y, local.z);
        SetLocalPositionExcept(local, GlobalChangeSystemBit());
        m_AnchorsWinOnce = 0;
    }
    const Vector2f anchored(local.x - pivotOffset.x, local.y - pivotOffset.y);
    // With messages the value takes the full setter path, including the refit. The quiet path
    // needs only the field, because `m_Rect` does not depend on the anchored position.
    if (sendMessages)
        SetAnchoredPosition(anchored);
    else
        m_AnchoredPosition = anchored;
}

void RectTransform::SetValue(Vector2f& field, const Vector2f& value)
{
    RectUpdateDepthScope depth;
    // Must come before the comparison and the store. `field` may be the anchored position that
    // folding rewrites, and a move not yet folded would be lost when UpdateRect recomputes the
    // local position from the old value.
    ApplyPendingTransformChanges(true);
    // A value this close causes no update and no message. Near 100 the tolerance is about 0.00008,
    // so 100.00005 is ignored and 100.001 is stored.
    if (CompareApproximatelyUlps(value, field))
        return;
    field = value;
    UpdateRectAndChildren(true);
}

void RectTransform::SetAnchorMin(const Vector2f& value)
{
    SetValue(m_AnchorMin, value);
}

void RectTransform::SetAnchorMax(const Vector2f& value)
{
    SetValue(m_AnchorMax, value);
}

void RectTransform::SetAnchoredPosition(const Vector2f& value)
{
    SetValue(m_AnchoredPosition, value);
}

void RectTransform::SetSizeDelta(const Vector2f& value)
{
    SetValue(m_SizeDelta, value);
}

void RectTransform::SetPivot(const Vector2f& value)
{
    SetValue(m_Pivot, value);
}

// The returned reference is to the live member, so later updates show through it; copy it to keep
// a snapshot. The refresh is silent, so reading does not trigger dimension messages. Without a
// hierarchy the last computed rectangle is returned and stays dirty.
const Rectf& RectTransform::GetRect()
{
    RectUpdateDepthScope depth;
    ApplyPendingTransformChanges(true);
    if (m_RectDirty != 0)
        UpdateRectAndChildren(false);
    return m_Rect;
}

Vector2f RectTransform::GetAnchoredPosition()
{
    RectUpdateDepthScope depth;
    ApplyPendingTransformChanges(true);
    // No rectangle refresh is needed, since only a pending move can make this value stale.
    return m_AnchoredPosition;
}

void RectTransform::UpdateRectTransforms()
{
    if (s_GlobalChangeSystem < 0)
        return;
    dynamic_array<TransformAccess> changed(kMemTempAlloc);
    // The changed list is taken and cleared before any rectangle is touched, so moves made by
    // message handlers during the loop are recorded for a later pass.
    GetTransformChangeDispatch().GetAndClearChangedTransforms(s_GlobalChangeSystem, changed);
    for (const TransformAccess& access : changed)
    {
        Transform* transform = access.hierarchy->nodeTransform[access.nodeIndex];
        if (!IsRectTransform(transform))
            continue;
        RectTransform* rect = static_cast<RectTransform*>(transform);
        rect->UpdateAnchoredPositionFromLocal(true);
        rect->QueueChanges();
    }
}

// After a parent change the rect values are kept and the local position is recomputed from them
// against the new parent's rectangle. The scope counts this as an update, so setters called from
// its messages do not fold pending moves.
void RectTransform::OnParentHierarchyChanged(const TransformAccess* entries, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        Transform* transform = entries[i].hierarchy->nodeTransform[entries[i].nodeIndex];
        if (!IsRectTransform(transform))
            continue;
        RectUpdateDepthScope depth;
        static_cast<RectTransform*>(transform)->UpdateRectAndChildren(true);
    }
}

void RectTransform::SaveRectState(Vector3f* outPosition, Vector2f* outSize)
{
    RectUpdateDepthScope depth;
    ApplyPendingTransformChanges(true);
    // Read before the world position, because refreshing a dirty rectangle can still write the
    // local position. This nested call sits at depth 2 or more and does not fold again.
    const Rectf& rect = GetRect();
    *outSize = Vector2f(rect.width, rect.height);
    *outPosition = GetPosition();
}

void RectTransform::RestoreRectState(const Vector3f& position, const Vector2f& size, bool sendMessages)
{
    RectUpdateDepthScope depth;
    ApplyPendingTransformChanges(true);
    Vector2f minCorner;
    Vector2f maxCorner;
    GetAnchorCorners(&minCorner, &maxCorner);
    const Rectf inParent = GetRectInParentSpace(minCorner, maxCorner);
    // Only the difference is added, so the anchors' share of the size is accounted for. To keep a
    // width of 200 where the anchors span 300 and the size delta is 50, the current width is 350,
    // the delta becomes 50 - 150 = -100, and -100 + 300 is 200 again.
    m_SizeDelta += size - Vector2f(inParent.width, inParent.height);
    // Moves the transform to where the new parent and size put it, so that the world position read
    // below is the current one and the remaining offset is correct.
    UpdateRect();

    Transform* father = GetParent();
    const Matrix4x4f worldToLocal = father != nullptr ? father->GetWorldToLocalMatrix() : GetWorldToLocalMatrix();
    const Vector3f delta = position - GetPosition();
    // The offset is a direction, so only the rotation and scale part of the matrix is applied and
    // its translation is left out. Under an unrotated parent scaled by 2, a world offset of 10
    // along x adds 5 to the anchored x.
    m_AnchoredPosition.x +=
        worldToLocal.Get(0, 0) * delta.x + worldToLocal.Get(0, 1) * delta.y + worldToLocal.Get(0, 2) * delta.z;
    m_AnchoredPosition.y +=
        worldToLocal.Get(1, 0) * delta.x + worldToLocal.Get(1, 1) * delta.y + worldToLocal.Get(1, 2) * delta.z;
    UpdateRectAndChildren(sendMessages);
}

void RectTransform::AwakeAfterLoad(int32_t awakeMode)
{
    Transform::AwakeAfterLoad(awakeMode);
    RectUpdateDepthScope depth;
    constexpr int32_t kQuietModes = 1 | 4 | 8;
    // Mode bit 8 is the case where moves of a live transform are folded in first. In the other
    // modes the stored rect values win over the local position.
    if ((awakeMode & 8) != 0)
        ApplyPendingTransformChanges(true);
    m_AnchorsWinOnce = 1;
    // Bits 1, 4 and 8 each silence the messages. Mode 16 refits with messages and reapplies driven
    // values; mode 8 folds, refits silently and reapplies; mode 1 only refits silently; 8 and 1
    // together fold and refit silently without reapplying.
    UpdateRectAndChildren((awakeMode & kQuietModes) == 0);
    m_AnchorsWinOnce = 0;
    if (awakeMode == 8 || (awakeMode & kQuietModes) == 0)
        SendReapplyDrivenProperties();
}

void RectTransform::Reset()
{
    Transform::Reset();
    // The fields are written directly, without the setters, so no message goes out and the dirty
    // flag below has to stand in for the update.
    m_AnchorMin = kCentre;
    m_AnchorMax = kCentre;
    m_AnchoredPosition = Vector2f(0.0f, 0.0f);
    m_SizeDelta = kDefaultSizeDelta;
    m_Pivot = kCentre;
    m_RectDirty = 1;
}

void RectTransform::ResetRectDefaults()
{
    m_AnchorMin = kCentre;
    m_AnchorMax = kCentre;
    m_Pivot = kCentre;
    m_SizeDelta = kDefaultSizeDelta;
    m_RectDirty = 1;
    // Runs last because the sprite's size and pivot replace the defaults just written.
    PostReset();
}

// Without a game object, a hook or a sprite renderer the current size and pivot stay. A renderer
// without a sprite gives a size of 1 x 1 and keeps the pivot.
void RectTransform::PostReset()
{
    GameObject* gameObject = GetGameObjectPtr();
    RectTransformSpriteInfo sprite;
    if (gameObject == nullptr || s_Hooks.getSpriteInfo == nullptr || !s_Hooks.getSpriteInfo(*gameObject, &sprite))
        return;
    if (!sprite.hasSprite)
    {
        SetSizeDelta(Vector2f(1.0f, 1.0f));
        return;
    }
    // Pixels become local units. A sprite of 200 x 100 pixels at 100 pixels per unit gives 2 x 1,
    // and with its bounds starting at (-1, -0.25) the pivot below becomes (0.5, 0.25), which puts
    // the rectangle's corner on the bounds' corner.
    const Vector2f size(sprite.rectSize.x / sprite.pixelsPerUnit, sprite.rectSize.y / sprite.pixelsPerUnit);
    SetSizeDelta(size);
    // The pivot is a fraction of the size, so a zero extent on either axis skips it instead of
    // dividing by zero.
    if (size.x != 0.0f && size.y != 0.0f)
        SetPivot(Vector2f(-sprite.boundsMin.x / size.x, -sprite.boundsMin.y / size.y));
}

void RectTransform::Deactivate(DeactivateKind kind)
{
    Transform::Deactivate(kind);
    if (kind == kDeactivateRemovingComponent)
    {
        MessageData noData;
        SendMessageToHierarchy(kOnRectTransformRemoved, noData);
    }
    // Done for each kind of deactivation, not just removal, and after the removal message.
    SendReapplyDrivenProperties();
}

void RectTransform::SendReapplyDrivenProperties()
{
    // Does nothing while the scripting manager or the hook is absent, so callers need no check of
    // their own.
    if (GetManagerFromTable(kManagerScriptAssembly) == nullptr || s_Hooks.reapplyDrivenProperties == nullptr)
        return;
    s_Hooks.reapplyDrivenProperties(*this);
}
} // namespace UI

void UI::RectTransform::TransferVirtual(BinaryWriteTransfer& transfer)
{
    Transfer(transfer);
}

// Reading marks the rectangle dirty in Transfer, so one computed from the earlier values is not
// used again.
void UI::RectTransform::TransferVirtual(BinaryReadTransfer& transfer)
{
    Transfer(transfer);
}

// The two type tree transfers go through TransferObjectAsRoot, while the binary and remapping ones
// call Transfer directly.
void UI::RectTransform::TransferVirtual(TypeTreeBuildTransfer& transfer)
{
    TransferObjectAsRoot(*this, transfer);
}

// The five rect fields are plain vectors without object references, so only Transform's part can
// hold something to remap.
void UI::RectTransform::TransferVirtual(PPtrRemapTransfer& transfer)
{
    Transfer(transfer);
}

void UI::RectTransform::TransferVirtual(TypeTreeReadTransfer& transfer)
{
    TransferObjectAsRoot(*this, transfer);
}
