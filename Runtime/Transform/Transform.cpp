// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The Transform object: life, class start-up, consistency repairs, the accessors and setters over its node, and
// the queries over the Transform objects. Structural edits are in TransformParenting.cpp.
#include "Runtime/Transform/Transform.h"

#include <cmath>
#include <cstring>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageDispatchTable.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/SceneManager/KorvaScene.h"
#include "Runtime/SceneManager/RuntimeSceneManager.h"
#include "Runtime/Serialize/Transfer/BinaryReadTransfer.h"
#include "Runtime/Serialize/Transfer/BinaryWriteTransfer.h"
#include "Runtime/Serialize/Transfer/PPtrRemapTransfer.h"
#include "Runtime/Serialize/Transfer/SerializeMath.h"
#include "Runtime/Serialize/Transfer/TypeTreeBuildTransfer.h"
#include "Runtime/Serialize/Transfer/TypeTreeReadTransfer.h"
#include "Runtime/Transform/TransformAccessArrayRegistry.h"
#include "Runtime/Transform/TransformChangeDispatch.h"

MessageDescriptor kOnBeforeTransformParentChanged("OnBeforeTransformParentChanged", kMessageSendToScripts);
MessageDescriptor kOnTransformParentChanged("OnTransformParentChanged", kMessageSendToScripts);
MessageDescriptor kOnTransformChildrenChanged("OnTransformChildrenChanged", kMessageSendToScripts);

// The object layout the rest of the engine is built against.
static_assert(sizeof(Transform) == 184);

namespace
{
// The change system every node built from serialized data starts interested in and changed for. It never puts a
// storage into the dispatch queue, and nothing consumes it.
int32_t s_HasChangedSystem = -1;
// Index of the rect transform change system, or -1 until SetRectTransformHierarchySystem supplies
// one.
int32_t s_RectTransformHierarchySystem = -1;
// Nesting of path searches (main thread only).
int s_FindDepth = 0;

// Tolerance of the serialized rotation's length.
constexpr float kRotationLengthEpsilon = 1e-5f;

// Replaces NaN and both infinities by zero, so that one damaged component does not spread through
// later matrix and quaternion arithmetic.
float FiniteOrZero(float value)
{
    return std::isfinite(value) ? value : 0.0f;
}

// Keeps the node's change interests in step with the components on its game object. Without a
// hierarchy there is no node to record an interest on, and GetTransformAccess would assert, so the
// message is ignored.
void OnDidAddComponent(Component* receiver, int, MessageData& data)
{
    Transform& transform = *static_cast<Transform*>(receiver);
    Component* added = data.GetData<Component*>();
    if (!transform.HasHierarchy() || added == nullptr)
        return;
    const TransformAccess access = transform.GetTransformAccess();
    GetTransformChangeDispatch().AddComponentInterest(access.hierarchy, access.nodeIndex, added->GetType());
}

// Counterpart of OnDidAddComponent: takes back the interest registered for the removed component's
// type, under the same conditions.
void OnDidRemoveComponent(Component* receiver, int, MessageData& data)
{
    Transform& transform = *static_cast<Transform*>(receiver);
    Component* removed = data.GetData<Component*>();
    if (!transform.HasHierarchy() || removed == nullptr)
        return;
    const TransformAccess access = transform.GetTransformAccess();
    GetTransformChangeDispatch().RemoveComponentInterest(access.hierarchy, access.nodeIndex, removed->GetType());
}

// Counts one level of path search for as long as it lives. The destructor lowers the count on
// every way out of FindRelative, including the early returns.
struct FindDepthScope
{
    FindDepthScope() { ++s_FindDepth; }
    ~FindDepthScope() { --s_FindDepth; }
};
} // namespace

// Starts as an identity transform without storage. m_Hierarchy stays null until BuildHierarchy
// runs, and until then only the serialized fields hold values.
Transform::Transform(MemLabelId label)
    : Component(label), m_Hierarchy(nullptr), m_NodeIndex(0), m_LocalRotation(0, 0, 0, 1), m_LocalPosition(0, 0, 0),
      m_LocalScale(1, 1, 1), m_ChildrenStorage(label), m_Father(nullptr), m_SceneRootNode(this), m_Scene(nullptr)
{
}

// The static names the parent whose child list has empty slots. If it is this one, the list is
// compacted here, while the members still exist.
Transform::~Transform()
{
    if (s_ParentWithEmptySlots == this)
        CompactChildList();
}

// Resets the serialized values only. A node that already exists keeps its values until
// ApplySerializedToHierarchy copies these over.
void Transform::Reset()
{
    Component::Reset();
    m_LocalRotation = Quaternionf(0, 0, 0, 1);
    m_LocalPosition = Vector3f(0, 0, 0);
    m_LocalScale = Vector3f(1, 1, 1);
}

// Must run before transforms depend on component messages or change tracking: it connects the two
// component callbacks and registers the change systems.
void Transform::InitializeClass()
{
    MessageDispatchTable& table = GetMessageDispatchTable();
    table.RegisterCallback(TypeOf<Transform>(), kOnDidAddComponent, &OnDidAddComponent, TypeOf<Component>());
    table.RegisterCallback(TypeOf<Transform>(), kOnDidRemoveComponent, &OnDidRemoveComponent, TypeOf<Component>());

    TransformChangeDispatch& dispatch = GetTransformChangeDispatch();
    s_HasChangedSystem =
        dispatch.RegisterSystemForType("gHasChangedDeprecatedSystem", TypeOf<Transform>(),
                                       kTransformChangePosition | kTransformChangeRotation | kTransformChangeScale);
    // Needs the index assigned just above; before that registration GetHasChangedSystemBit returns
    // 0 and no system would be named here.
    dispatch.SetUnqueuedSystems(GetHasChangedSystemBit());
    RegisterTransformAccessArraySystems();
}

// Undoes the system registrations of InitializeClass in reverse order.
void Transform::CleanupClass()
{
    UnregisterTransformAccessArraySystems();
    GetTransformChangeDispatch().UnregisterSystem(s_HasChangedSystem);
}

// Turns the system index into its mask bit, for example index 5 into 32. An unregistered system
// gives 0, which adds nothing to a mask and avoids a shift by a negative count.
uint64_t Transform::GetHasChangedSystemBit()
{
    return s_HasChangedSystem >= 0 ? uint64_t(1) << s_HasChangedSystem : 0;
}

uint64_t Transform::GetTypeBoundSystems()
{
    return GetTransformChangeDispatch().GetTypeBoundSystems();
}

// Same rule as GetHasChangedSystemBit, but the mask is 32 bits wide, so the index has to be below
// 32.
uint32_t Transform::GetRectTransformHierarchySystemBit()
{
    return s_RectTransformHierarchySystem >= 0 ? 1u << s_RectTransformHierarchySystem : 0;
}

void Transform::SetRectTransformHierarchySystem(int32_t system)
{
    s_RectTransformHierarchySystem = system;
}

// Makes the loaded object usable: it builds the storage if none exists yet, copies the serialized
// values into the node where the mode asks for it, and enters a root into a scene.
void Transform::AwakeAfterLoad(int32_t awakeMode)
{
    Component::AwakeAfterLoad(awakeMode);
    if (m_Hierarchy == nullptr)
        BuildHierarchy();
    SyncFenceOfHierarchy();
    // Only mode 0 overwrites the node with the serialized fields. In the other modes the node's
    // current values stand.
    if (awakeMode == 0)
    {
        ApplySerializedToHierarchy();
        // Marks the change without comparing old and new values, so the interested systems also
        // hear of a load that brings the same values. The mark has to be set before QueueChanges
        // hands the storage to the dispatch.
        m_Hierarchy->MarkChanged(m_NodeIndex,
                                 m_Hierarchy->localSelfSystems | m_Hierarchy->positionSystems | m_Hierarchy->rotationSystems |
                                     m_Hierarchy->scaleSystems,
                                 m_Hierarchy->positionSystems | m_Hierarchy->rotationSystems | m_Hierarchy->scaleSystems);
        QueueChanges();
    }
    // A transform already in a root list stays where it is, so waking it again does not add it
    // twice. Otherwise only a parentless, non-persistent transform becomes a root, and only if
    // there is a scene for new roots.
    if (!m_SceneRootNode.IsInList())
    {
        KorvaScene* scene = GetSceneManager().GetSceneForNewRoots();
        if (m_Father == nullptr && scene != nullptr && !IsPersistent())
            scene->AddRootTransform(*this);
    }
}

// Repairs loaded data in a fixed order: first the numbers, then the father chain, then the
// father's child list and last the own child list. Afterwards each remaining child is non-null,
// names this transform as its father and is listed once.
void Transform::CheckConsistency()
{
    Component::CheckConsistency();

    // Non-finite parts are cleared before the length is taken, since a single NaN would make the
    // length NaN and both comparisons below false.
    for (int i = 0; i < 4; ++i)
        m_LocalRotation[i] = FiniteOrZero(m_LocalRotation[i]);
    for (int i = 0; i < 3; ++i)
    {
        m_LocalPosition[i] = FiniteOrZero(m_LocalPosition[i]);
        m_LocalScale[i] = FiniteOrZero(m_LocalScale[i]);
    }
    const float length = Magnitude(m_LocalRotation);
    // A rotation of nearly zero length has no direction to restore and becomes identity; dividing
    // by its length would blow up. Otherwise it is rescaled only when clearly off: (0, 0, 0, 2)
    // has length 2 and is multiplied by 0.5 to give (0, 0, 0, 1), while a length within 1e-5 of 1
    // keeps its exact stored values.
    if (length < kRotationLengthEpsilon)
        m_LocalRotation = Quaternionf(0, 0, 0, 1);
    else if (std::fabs(length - 1.0f) >= kRotationLengthEpsilon)
        m_LocalRotation = m_LocalRotation * (1.0f / length);

    // Runs before the father is used below, because it may clear m_Father; a transform detached
    // there must not be entered in its former father's list again.
    BreakFatherCycle();
    // The child's own father link decides. If the father does not list this transform, it is
    // appended, so it ends up as the last sibling.
    if (m_Father != nullptr)
    {
        dynamic_array<Transform*>& siblings = m_Father->ChildList();
        bool listed = false;
        for (Transform* sibling : siblings)
            listed |= sibling == this;
        if (!listed)
            siblings.push_back(this);
    }

    // The index moves on only past an entry that is kept. After an erase the next entry has moved
    // into the same slot and must be looked at in turn.
    for (size_t i = 0; i < ChildList().size();)
    {
        Transform* child = ChildList()[i];
        if (child == nullptr)
        {
            KORVA_ERROR_OBJECT(GetInstanceID(), "CheckConsistency: Transform child can't be loaded");
            ChildList().erase(ChildList().begin() + i);
            continue;
        }
        // The child's father link wins over this list: the entry is dropped here and the child
        // itself is left unchanged.
        if (child->m_Father != this)
        {
            KORVA_ERROR_OBJECT(child->GetInstanceID(), "CheckConsistency: Transform child has another parent");
            ChildList().erase(ChildList().begin() + i);
            continue;
        }
        bool removedDuplicate = false;
        // Keeps the first occurrence, so the sibling order survives: [X, Y, X] becomes [X, Y]. The
        // error is reported once per child, however many extra links were removed.
        for (size_t j = i + 1; j < ChildList().size();)
        {
            if (ChildList()[j] == child)
            {
                ChildList().erase(ChildList().begin() + j);
                removedDuplicate = true;
            }
            else
                ++j;
        }
        if (removedDuplicate)
            KORVA_ERROR_OBJECT(
                child->GetInstanceID(),
                "CheckConsistency: Transform child is linked multiple times to parent; removed extraneous links from parent");
        ++i;
    }
}

void Transform::BreakFatherCycle()
{
    // Loaded data is not trusted: a father chain that leads back to this transform (its father is itself or one
    // of its descendants) would make every walk up the tree endless. Two walkers at different speeds find a loop
    // in the chain; when this transform is part of it, it is detached from its father. A loop that this
    // transform only leads into is broken by the consistency check of a transform on it.
    const Transform* slow = this;
    const Transform* fast = this;
    bool loop = false;
    // The slow walker takes one step and the fast one two. If A and B are each other's father, the
    // walkers start at A, stand at B and A after one step, and meet at A after two. A transform
    // that is its own father is found on the first step.
    while (fast != nullptr && fast->m_Father != nullptr)
    {
        slow = slow->m_Father;
        fast = fast->m_Father->m_Father;
        if (slow == fast)
        {
            loop = true;
            break;
        }
    }
    if (!loop)
        return;
    // The meeting point lies on the loop, so one full round from it visits each member. Without
    // this test a transform that merely leads into a loop would be cut from a father that is not
    // at fault.
    bool onLoop = false;
    const Transform* walker = slow;
    do
    {
        onLoop |= walker == this;
        walker = walker->m_Father;
    } while (walker != slow);
    if (!onLoop)
        return;
    // Reported before the link is cleared, because the message still needs the father's name.
    KORVA_ERROR_OBJECT(GetInstanceID(),
                       "CheckConsistency: Transform '%s' is its own ancestor; it was detached from its parent '%s'", GetName(),
                       m_Father->GetName());
    m_Father->RemoveFromChildren(this);
    m_Father = nullptr;
}

// Takes this transform out of its tree in both directions: afterwards it has no father and no
// children, and each former child is the root of its own subtree.
void Transform::UnlinkLoadedTree()
{
    // A repair may have built the tree's storage already: this transform's node leaves it with the storage (the
    // values go back to the transforms), and the trees it leaves behind get storages of their own.
    const bool hadStorage = m_Hierarchy != nullptr;
    DetachHierarchy();
    Transform* const father = m_Father;
    if (father != nullptr)
        father->RemoveFromChildren(this);
    m_Father = nullptr;
    // The children are remembered in a separate array, since the list is cleared before their
    // storages are built. Entries that are null or name another father are dropped from the list
    // without touching the other transform.
    dynamic_array<Transform*> children(kMemTempAlloc);
    for (Transform* child : ChildList())
        if (child != nullptr && child->m_Father == this)
        {
            child->m_Father = nullptr;
            children.push_back(child);
        }
    ChildList().clear();
    // Without earlier storage only the links had to be cut, and building the hierarchies is left
    // to a later step.
    if (!hadStorage)
        return;
    // Building waits until all links are cut; otherwise the walk over the father's tree or a
    // child's tree could still include this transform.
    if (father != nullptr)
        father->BuildHierarchy();
    for (Transform* child : children)
        child->BuildHierarchy();
}

// Leaves the scene's root list if it is a root, then gives up the storage. The storage is shared
// by a tree, so only the transform at node 0 destroys it; the others just drop their pointer.
void Transform::CleanupBeforeDestroy()
{
    Component::CleanupBeforeDestroy();
    if (m_Father == nullptr)
        KorvaScene::RemoveRootTransform(*this);
    if (m_NodeIndex == 0 && m_Hierarchy != nullptr)
        DestroyTransformHierarchy(m_Hierarchy);
    m_Hierarchy = nullptr;
}

// Called before the node data is touched, so that work still guarded by the storage's fence is
// finished first. The hierarchy has to exist by then.
void Transform::SyncFenceOfHierarchy() const
{
    KORVA_ASSERT(m_Hierarchy != nullptr, "transform %d is used before its hierarchy was built", GetInstanceID());
    SyncFence(m_Hierarchy->fence);
}

// Gives direct access to the node as a storage and index pair. The fence is synced once, here; the
// pair is only good as long as the transform stays at that node of that storage.
TransformAccess Transform::GetTransformAccess() const
{
    SyncFenceOfHierarchy();
    return TransformAccess{m_Hierarchy, m_NodeIndex};
}

// Hands the storage to the change dispatch. This is the separate step for changes made through the
// setters that do not queue by themselves.
void Transform::QueueChanges()
{
    SyncFenceOfHierarchy();
    GetTransformChangeDispatch().QueueHierarchy(m_Hierarchy);
}

// The local getters read the node in the shared storage, not m_LocalPosition and its companions,
// which can be out of date after a setter call.
Vector3f Transform::GetLocalPosition() const
{
    SyncFenceOfHierarchy();
    return m_Hierarchy->nodeTRS[m_NodeIndex].localPosition;
}

Quaternionf Transform::GetLocalRotation() const
{
    SyncFenceOfHierarchy();
    return m_Hierarchy->nodeTRS[m_NodeIndex].localRotation;
}

Vector3f Transform::GetLocalScale() const
{
    SyncFenceOfHierarchy();
    return m_Hierarchy->nodeTRS[m_NodeIndex].localScale;
}

// World values are calculated by the hierarchy from the node index and are not stored in this
// object.
Vector3f Transform::GetPosition() const
{
    SyncFenceOfHierarchy();
    return m_Hierarchy->GetWorldPosition(m_NodeIndex);
}

Quaternionf Transform::GetRotation() const
{
    SyncFenceOfHierarchy();
    return m_Hierarchy->GetWorldRotation(m_NodeIndex);
}

// Syncs the fence once and asks for both values in one call, instead of going through GetPosition
// and GetRotation separately.
void Transform::GetPositionAndRotation(Vector3f* outPosition, Quaternionf* outRotation) const
{
    SyncFenceOfHierarchy();
    m_Hierarchy->GetWorldPositionAndRotation(m_NodeIndex, outPosition, outRotation);
}

// Returned as a matrix because rotated parents with uneven scale can produce skew, which three
// scale factors cannot express.
Matrix3x3f Transform::GetWorldScale() const
{
    SyncFenceOfHierarchy();
    return m_Hierarchy->GetWorldScale(m_NodeIndex);
}

// The three-component form of the world scale; skew from rotated, unevenly scaled parents is lost
// in it.
Vector3f Transform::GetWorldScaleLossy() const
{
    SyncFenceOfHierarchy();
    return m_Hierarchy->GetWorldScaleLossy(m_NodeIndex);
}

Matrix4x4f Transform::GetLocalToWorldMatrix() const
{
    Matrix4x4f matrix;
    CalculateLocalToWorldMatrix(&matrix);
    return matrix;
}

void Transform::CalculateLocalToWorldMatrix(Matrix4x4f* outMatrix) const
{
    SyncFenceOfHierarchy();
    m_Hierarchy->CalculateLocalToWorldMatrix(m_NodeIndex, outMatrix);
}

Matrix4x4f Transform::GetWorldToLocalMatrix() const
{
    SyncFenceOfHierarchy();
    Matrix4x4f matrix;
    m_Hierarchy->CalculateWorldToLocalMatrix(m_NodeIndex, &matrix);
    return matrix;
}

Matrix4x4f Transform::GetLocalToWorldMatrixNoScale() const
{
    SyncFenceOfHierarchy();
    Matrix4x4f matrix;
    m_Hierarchy->CalculateLocalToWorldMatrixNoScale(m_NodeIndex, &matrix);
    return matrix;
}

Matrix4x4f Transform::GetWorldToLocalMatrixNoScale() const
{
    SyncFenceOfHierarchy();
    Matrix4x4f matrix;
    m_Hierarchy->CalculateWorldToLocalMatrixNoScale(m_NodeIndex, &matrix);
    return matrix;
}

Vector3f Transform::TransformPoint(const Vector3f& point) const
{
    SyncFenceOfHierarchy();
    return m_Hierarchy->TransformPoint(m_NodeIndex, point);
}

Vector3f Transform::InverseTransformPoint(const Vector3f& point) const
{
    SyncFenceOfHierarchy();
    return m_Hierarchy->InverseTransformPoint(m_NodeIndex, point);
}

Vector3f Transform::TransformVector(const Vector3f& vector) const
{
    SyncFenceOfHierarchy();
    return m_Hierarchy->TransformVector(m_NodeIndex, vector);
}

Vector3f Transform::TransformDirection(const Vector3f& direction) const
{
    SyncFenceOfHierarchy();
    return m_Hierarchy->TransformDirection(m_NodeIndex, direction);
}

Vector3f Transform::InverseTransformDirection(const Vector3f& direction) const
{
    SyncFenceOfHierarchy();
    return m_Hierarchy->InverseTransformDirection(m_NodeIndex, direction);
}

// The two zeros are the extra and the excluded systems, so the usual set is notified. The storage
// is queued only when the hierarchy returns true. The serialized m_LocalPosition is not updated
// here.
void Transform::SetLocalPosition(const Vector3f& position)
{
    SyncFenceOfHierarchy();
    if (m_Hierarchy->SetLocalPosition(m_NodeIndex, position, 0, 0))
        GetTransformChangeDispatch().QueueHierarchy(m_Hierarchy);
}

void Transform::SetLocalRotation(const Quaternionf& rotation)
{
    SyncFenceOfHierarchy();
    if (m_Hierarchy->SetLocalRotation(m_NodeIndex, rotation, 0))
        GetTransformChangeDispatch().QueueHierarchy(m_Hierarchy);
}

void Transform::SetLocalScale(const Vector3f& scale)
{
    SyncFenceOfHierarchy();
    if (m_Hierarchy->SetLocalScale(m_NodeIndex, scale, 0))
        GetTransformChangeDispatch().QueueHierarchy(m_Hierarchy);
}

void Transform::SetPosition(const Vector3f& position)
{
    SyncFenceOfHierarchy();
    if (m_Hierarchy->SetWorldPosition(m_NodeIndex, position))
        GetTransformChangeDispatch().QueueHierarchy(m_Hierarchy);
}

void Transform::SetRotation(const Quaternionf& rotation)
{
    SyncFenceOfHierarchy();
    if (m_Hierarchy->SetWorldRotation(m_NodeIndex, rotation))
        GetTransformChangeDispatch().QueueHierarchy(m_Hierarchy);
}

// Sets both values with one hierarchy call and at most one queue request. The result tells the
// caller whether the storage was queued.
bool Transform::SetPositionAndRotation(const Vector3f& position, const Quaternionf& rotation)
{
    SyncFenceOfHierarchy();
    if (!m_Hierarchy->SetWorldPositionAndRotation(m_NodeIndex, position, rotation))
        return false;
    GetTransformChangeDispatch().QueueHierarchy(m_Hierarchy);
    return true;
}

// The hierarchy does the rotation; as in SetPositionAndRotation, a false result means that nothing
// was queued.
bool Transform::RotateAroundInternal(const Vector3f& axis, float angle)
{
    SyncFenceOfHierarchy();
    if (!m_Hierarchy->RotateAround(m_NodeIndex, axis, angle))
        return false;
    GetTransformChangeDispatch().QueueHierarchy(m_Hierarchy);
    return true;
}

// Changes the node but leaves the storage out of the dispatch queue. A caller can make many such
// changes and then call QueueChanges once.
void Transform::SetPositionNoQueue(const Vector3f& position)
{
    SyncFenceOfHierarchy();
    m_Hierarchy->SetWorldPosition(m_NodeIndex, position);
}

void Transform::SetRotationNoQueue(const Quaternionf& rotation)
{
    SyncFenceOfHierarchy();
    m_Hierarchy->SetWorldRotation(m_NodeIndex, rotation);
}

// Passes a mask of systems to leave out of the notification, so a system can write a position
// without being told of its own change. It does not queue the storage.
void Transform::SetLocalPositionExcept(const Vector3f& position, uint64_t excludedSystems)
{
    SyncFenceOfHierarchy();
    m_Hierarchy->SetLocalPosition(m_NodeIndex, position, 0, excludedSystems);
}

// The opposite of SetLocalPositionExcept: the mask names systems to notify in addition to the
// usual ones. Queueing is again left to the caller, as in the rotation and scale versions below.
void Transform::SetLocalPositionWithSystems(const Vector3f& position, uint64_t extraSystems)
{
    SyncFenceOfHierarchy();
    m_Hierarchy->SetLocalPosition(m_NodeIndex, position, extraSystems, 0);
}

void Transform::SetLocalRotationWithSystems(const Quaternionf& rotation, uint64_t extraSystems)
{
    SyncFenceOfHierarchy();
    m_Hierarchy->SetLocalRotation(m_NodeIndex, rotation, extraSystems);
}

void Transform::SetLocalScaleWithSystems(const Vector3f& scale, uint64_t extraSystems)
{
    SyncFenceOfHierarchy();
    m_Hierarchy->SetLocalScale(m_NodeIndex, scale, extraSystems);
}

// Copies the node's live values into the serialized fields. The setters write only to the node, so
// this is needed before the fields are read as the current state.
void Transform::SyncSerializedFromHierarchy()
{
    SyncFenceOfHierarchy();
    const TransformTRS& trs = m_Hierarchy->nodeTRS[m_NodeIndex];
    m_LocalPosition = trs.localPosition;
    m_LocalRotation = trs.localRotation;
    m_LocalScale = trs.localScale;
}

// The other direction: the serialized fields overwrite the node. It neither marks the change nor
// queues the storage; AwakeAfterLoad does both after calling it.
void Transform::ApplySerializedToHierarchy()
{
    SyncFenceOfHierarchy();
    m_Hierarchy->SetLocalTRS(m_NodeIndex, m_LocalPosition, m_LocalRotation, m_LocalScale);
}

// Touches only the serialized fields, so it also works without a hierarchy. An existing node does
// not change until ApplySerializedToHierarchy runs.
void Transform::SetSerializedValues(const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale)
{
    m_LocalPosition = position;
    m_LocalRotation = rotation;
    m_LocalScale = scale;
}

void Transform::EnsureHierarchy()
{
    if (m_Hierarchy == nullptr)
        BuildHierarchy();
}

// Any index outside 0 to count - 1 is logged and gives null, including every index on a transform
// without children.
Transform* Transform::GetChild(int32_t index) const
{
    if (index < 0 || index >= GetChildCount())
    {
        KORVA_ERROR_OBJECT(GetInstanceID(), "Transform child out of bounds");
        return nullptr;
    }
    return ChildList()[static_cast<size_t>(index)];
}

// Returns null if the chain above start loops, even when start itself is not on the loop; start
// must not be null. Callers use it as a check before they walk the chain one by one, since that
// walk would otherwise never end.
const Transform* Transform::FindTopmostAncestor(const Transform* start)
{
    // Two walkers at different speeds: the faster meets the slower only when the chain loops.
    const Transform* slow = start;
    const Transform* fast = start;
    while (fast->m_Father != nullptr && fast->m_Father->m_Father != nullptr)
    {
        slow = slow->m_Father;
        fast = fast->m_Father->m_Father;
        if (slow == fast)
            return nullptr;
    }
    // The fast walker stops at the top or one step below it. With the chain A, B, C, D it goes
    // from A to C and stops there, because D has no father; the result is then C's father, D.
    return fast->m_Father != nullptr ? fast->m_Father : fast;
}

bool Transform::IsWalkedChild(const Transform* child, const Transform* father, const Transform* walkRoot)
{
    // Only children that name this father back; the walk's own root never again, so that a parent loop in
    // damaged data cannot make a downward walk endless (each other transform is reached only from its father).
    return child != nullptr && child->m_Father == father && child != walkRoot;
}

// A transform counts as a child of itself. If the chain loops, that identity is the only case
// answered with true. A null parent gives false.
bool Transform::IsChildOf(const Transform* parent) const
{
    if (FindTopmostAncestor(this) == nullptr)
        return this == parent;
    for (const Transform* transform = this; transform != nullptr; transform = transform->m_Father)
        if (transform == parent)
            return true;
    return false;
}

// On a looping chain there is no top, so the error is logged and the transform itself is returned;
// callers always get a non-null result.
Transform* Transform::GetRoot()
{
    const Transform* root = FindTopmostAncestor(this);
    if (root == nullptr)
    {
        KORVA_ERROR_OBJECT(GetInstanceID(), "Transform '%s' is its own ancestor: its parent chain loops", GetName());
        return this;
    }
    return const_cast<Transform*>(root);
}

// Counts the fathers above: a root has depth 0 and its children 1. A looping chain also gives 0.
int32_t Transform::GetDepth() const
{
    if (FindTopmostAncestor(this) == nullptr)
        return 0;
    int32_t depth = 0;
    for (const Transform* ancestor = m_Father; ancestor != nullptr; ancestor = ancestor->m_Father)
        ++depth;
    return depth;
}

// Counts this transform and its descendants, so a leaf gives 1. The order of the visits does not
// matter for a count, so a plain stack is enough. Children that fail IsWalkedChild are neither
// counted nor entered.
uint32_t Transform::CountTransforms() const
{
    // Without recursion: trees may be very deep.
    uint32_t count = 0;
    dynamic_array<const Transform*> pending(kMemTempAlloc);
    pending.push_back(this);
    while (!pending.empty())
    {
        const Transform* transform = pending.back();
        pending.pop_back();
        ++count;
        for (const Transform* child : transform->ChildList())
            if (IsWalkedChild(child, transform, this))
                pending.push_back(child);
    }
    return count;
}

// A transform in a scene's root list knows its scene directly. Any other asks the topmost
// ancestor, so its own m_Scene is not consulted. A looping chain gives null.
KorvaScene* Transform::GetScene() const
{
    if (m_SceneRootNode.IsInList())
        return m_Scene;
    const Transform* root = FindTopmostAncestor(this);
    return root != nullptr ? root->m_Scene : nullptr;
}

void Transform::SendMessageToHierarchy(const MessageDescriptor& message, MessageData& data)
{
    // Depth first, each game object before its children, without recursion (trees may be very deep). Handlers
    // may edit or destroy any part of the tree, this transform included: whenever an object left the registry
    // since a transform on the walk's stack was last checked, that transform is looked up again by instance ID,
    // and a destroyed one ends its branch. The child list is read afresh at every step.
    struct Level
    {
        Transform* transform;
        InstanceID id;
        uint64_t checkedAt; // the unregistration count when `transform` was known to be alive
        size_t nextChild;
    };
    // An unchanged count means nothing was unregistered, so the costly lookup is skipped.
    // Otherwise the ID must still lead to the same pointer. The pointer is only compared and not
    // followed, because the object may be gone.
    auto stillAlive = [](Level& level)
    {
        const uint64_t now = GetUnregisteredObjectCount();
        if (level.checkedAt == now)
            return true;
        level.checkedAt = now;
        return FindObjectInInstanceIDMap(level.id) == level.transform;
    };
    dynamic_array<Level> stack(kMemTempAlloc);
    // The level is recorded, with its ID and count, before the first message goes out. If a
    // handler destroys this transform, the count has moved on and the check in the loop notices
    // it.
    stack.push_back(Level{this, GetInstanceID(), GetUnregisteredObjectCount(), 0});
    if (GameObject* gameObject = GetGameObjectPtr())
        gameObject->SendMessageToComponents(message, data);
    while (!stack.empty())
    {
        Level& level = stack.back();
        // The order of the two tests matters: the child list may be read only after the transform
        // is known to be alive.
        if (!stillAlive(level) || level.nextChild >= level.transform->ChildList().size())
        {
            stack.pop_back();
            continue;
        }
        // The index advances before the handlers run. Nothing after this point uses the level
        // reference, which the push below may invalidate by moving the stack's memory.
        Transform* child = level.transform->ChildList()[level.nextChild++];
        // Taken before the message is sent, since the child's own handlers may destroy it and its
        // ID could not be read afterwards.
        Level next{child, child->GetInstanceID(), GetUnregisteredObjectCount(), 0};
        if (GameObject* gameObject = child->GetGameObjectPtr())
            gameObject->SendMessageToComponents(message, data);
        stack.push_back(next);
    }
}

// Resolves one path segment per call and recurses for the rest. It handles parent steps first,
// then paths from the top, then child names.
Transform* Transform::FindRelative(const char* path, bool activeOnly)
{
    const FindDepthScope depth;
    // Each segment and each parent step costs one level. Beyond the limit the search gives up with
    // null instead of exhausting the stack.
    if (s_FindDepth > kMaxFindDepth)
        return nullptr;

    // The characters are tested from left to right, so a short path is never read past its end.
    // Both ".." and "../" give the father, and "../Arm" searches for "Arm" from the father. A name
    // that merely begins with two dots is treated as a child name.
    if (path[0] == '.' && path[1] == '.' && (path[2] == '\0' || path[2] == '/'))
    {
        if (path[2] == '\0' || path[3] == '\0')
            return m_Father;
        return m_Father != nullptr ? m_Father->FindRelative(path + 3, false) : nullptr;
    }
    if (path[0] == '/')
        return FindGameObjectByPath(path);

    // For "Arm/Hand" the segment length is 3 and the recursion continues with "Hand". The length
    // is compared before the characters, so "Arm" does not match a child called "Armor".
    const char* separator = std::strchr(path, '/');
    const size_t segmentLength = separator != nullptr ? static_cast<size_t>(separator - path) : std::strlen(path);
    for (size_t i = 0; i < ChildList().size(); ++i)
    {
        Transform* child = ChildList()[i];
        GameObject* gameObject = child->GetGameObjectPtr();
        // Applies to the direct children only: the recursive calls pass false, so deeper segments
        // also match inactive objects.
        if (activeOnly && (gameObject == nullptr || !gameObject->IsActiveInHierarchy()))
            continue;
        const char* name = child->GetName();
        if (std::strlen(name) != segmentLength || std::memcmp(name, path, segmentLength) != 0)
            continue;
        if (separator == nullptr)
            return child;
        // A failed search below this child does not end the loop. With two children called "Arm",
        // of which only the second has a "Hand", the path "Arm/Hand" still finds it.
        if (Transform* found = child->FindRelative(separator + 1, false))
            return found;
    }
    return nullptr;
}

// Looks for the first segment among the active game objects and leaves the remaining ones to
// FindRelative. The tagged list is searched before the untagged one, which decides between equally
// good matches.
Transform* FindGameObjectByPath(const char* path)
{
    const bool absolute = path[0] == '/';
    if (absolute)
        ++path;
    // An empty path, or a single slash, names no object.
    if (path[0] == '\0')
        return nullptr;

    for (ActiveGameObjectList which : {kActiveTaggedList, kActiveUntaggedList})
    {
        GameObjectList& list = GameObject::GetActiveGameObjects(which);
        for (GameObjectList::Node* node = list.GetFirst(); node != nullptr; node = list.GetNext(node))
        {
            GameObject* gameObject = node->GetOwner();
            const char* name = gameObject->GetName();
            const size_t nameLength = std::strlen(name);
            if (std::strncmp(path, name, nameLength) != 0)
                continue;
            Transform* transform = static_cast<Transform*>(gameObject->FindComponentOfType(TypeOf<Transform>()));
            // With a leading slash the first segment has to be a root. Without it, an object at
            // any depth can be the starting point.
            if (transform == nullptr || (absolute && transform->GetParent() != nullptr))
                continue;
            const char* rest = path + nameLength;
            if (*rest == '/')
                ++rest;
            // Nothing is left after the name, or only a slash, so this object is itself the
            // target. If it is inactive, the search goes on to the next candidate.
            if (*rest == '\0')
            {
                if (gameObject->IsActiveInHierarchy())
                    return transform;
                continue;
            }
            if (Transform* found = transform->FindRelative(rest, true))
                return found;
        }
    }
    return nullptr;
}

// The result leaves out stopAt. With R above A above B, stopping at R gives "A/B" and stopping at
// null gives "R/A/B". A stopAt that is not an ancestor has the same effect as null, and equal
// arguments give an empty path.
core::string Transform::BuildPath(const Transform* from, const Transform* stopAt)
{
    core::string path;
    path.reserve(512);
    if (from == stopAt)
        return path;
    // Collected from `from` upwards; written from the top-most down.
    dynamic_array<const Transform*> chain(kMemTempAlloc);
    for (const Transform* transform = from; transform != nullptr && transform != stopAt; transform = transform->m_Father)
        chain.push_back(transform);
    // Counts down with an unsigned index: the comparison sees the value before the decrement, so
    // the body runs from the last element to 0 and an empty chain is skipped. The separator
    // follows each name but the last.
    for (size_t i = chain.size(); i-- > 0;)
    {
        path += chain[i]->GetName();
        if (i > 0)
            path += "/";
    }
    return path;
}

// The binary and remapping versions call Transfer directly, because their data has no enclosing
// root node.
void Transform::TransferVirtual(BinaryWriteTransfer& transfer)
{
    Transfer(transfer);
}

void Transform::TransferVirtual(BinaryReadTransfer& transfer)
{
    Transfer(transfer);
}

// Type trees need the root node that TransferObjectAsRoot adds around the fields; it is the "Base"
// entry at depth 0.
void Transform::TransferVirtual(TypeTreeBuildTransfer& transfer)
{
    TransferObjectAsRoot(*this, transfer);
}

void Transform::TransferVirtual(PPtrRemapTransfer& transfer)
{
    Transfer(transfer);
}

// Reading by type tree starts from the same root node that the building version creates, so the
// two have to stay paired.
void Transform::TransferVirtual(TypeTreeReadTransfer& transfer)
{
    TransferObjectAsRoot(*this, transfer);
}
