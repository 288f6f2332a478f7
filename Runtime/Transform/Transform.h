// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The position, rotation and scale of a game object in its tree. A Transform is a thin handle: the live values
// of the whole tree are in one TransformHierarchy; the Transform objects hold the tree's structure (father and
// children), the serialized image of the node and the scene link of a root.
//
// Everything here is main-thread only. Every accessor and setter first waits for the storage's job fence, except
// GetTransformAccessUnsynced. None of them may be called while the transform has no storage (before
// AwakeAfterLoad built its tree, or after clean-up).
#pragma once

#include <cstdint>

#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/ListNode.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Transform/TransformHierarchy.h"
#include "Runtime/Utilities/BasicString.h"
#include "Runtime/Utilities/DynamicArray.h"

class KorvaScene;
class Matrix3x3f;
class Matrix4x4f;
class MessageDescriptor;
struct MessageData;

// Sent to the game objects of a subtree before and after its top transform gets another parent, and to a game
// object whose transform's children changed. No parameter.
extern MessageDescriptor kOnBeforeTransformParentChanged;
extern MessageDescriptor kOnTransformParentChanged;
extern MessageDescriptor kOnTransformChildrenChanged;

class Transform : public Component
{
public:
    using TransformList = List<Transform>;
    using RootNode = ListNode<Transform>;
    /// Searches by path stop below this many nested levels.
    static constexpr int kMaxFindDepth = 2000;

    explicit Transform(MemLabelId label);
    ~Transform() override;

    const Type* GetType() const override { return TypeOf<Transform>(); }
    void TransferVirtual(BinaryWriteTransfer& transfer) override;
    void TransferVirtual(BinaryReadTransfer& transfer) override;
    void TransferVirtual(PPtrRemapTransfer& transfer) override;
    void TransferVirtual(TypeTreeBuildTransfer& transfer) override;
    void TransferVirtual(TypeTreeReadTransfer& transfer) override;
    /// Identity rotation, zero position, unit scale; only the serialized fields change.
    void Reset() override;
    /// Builds the tree's storage when this transform has none; mode 0 also re-applies the serialized values;
    /// a root without scene joins the active scene.
    void AwakeAfterLoad(int32_t awakeMode) override;
    /// Repairs loaded values: non-finite components become 0, a degenerate rotation the identity, and the
    /// child list loses null entries, children of other parents and duplicates (each logged as an error).
    void CheckConsistency() override;
    /// Leaves the scene's root list; a tree's root destroys the storage.
    void CleanupBeforeDestroy() override;
    /// Puts a rect transform's rectangle back to its defaults; nothing for a plain transform.
    virtual void ResetRectDefaults() {}

    /// Class start-up: component-interest message handlers and the "gHasChangedDeprecatedSystem" change system.
    static void InitializeClass();
    static void CleanupClass();

    // Storage.
    TransformAccess GetTransformAccess() const;
    /// Without waiting for the fence: for callers that already own the storage, such as jobs.
    TransformAccess GetTransformAccessUnsynced() const { return TransformAccess{m_Hierarchy, m_NodeIndex}; }
    /// Hands the storage to the change dispatch's queue; after the setters that do not queue.
    void QueueChanges();
    bool HasHierarchy() const { return m_Hierarchy != nullptr; }

    // Local values, straight from the node.
    Vector3f GetLocalPosition() const;
    Quaternionf GetLocalRotation() const;
    Vector3f GetLocalScale() const;

    // World values: each walks up the parent chain.
    Vector3f GetPosition() const;
    Quaternionf GetRotation() const;
    void GetPositionAndRotation(Vector3f* outPosition, Quaternionf* outRotation) const;
    Matrix3x3f GetWorldScale() const;
    Vector3f GetWorldScaleLossy() const;
    Matrix4x4f GetLocalToWorldMatrix() const;
    void CalculateLocalToWorldMatrix(Matrix4x4f* outMatrix) const;
    Matrix4x4f GetWorldToLocalMatrix() const;
    Matrix4x4f GetLocalToWorldMatrixNoScale() const;
    Matrix4x4f GetWorldToLocalMatrixNoScale() const;
    Vector3f TransformPoint(const Vector3f& point) const;
    Vector3f InverseTransformPoint(const Vector3f& point) const;
    Vector3f TransformVector(const Vector3f& vector) const;
    Vector3f TransformDirection(const Vector3f& direction) const;
    Vector3f InverseTransformDirection(const Vector3f& direction) const;

    // Setters that queue the storage when the value changed. Rotations are normalised before they are stored.
    void SetLocalPosition(const Vector3f& position);
    void SetLocalRotation(const Quaternionf& rotation);
    void SetLocalScale(const Vector3f& scale);
    void SetPosition(const Vector3f& position);
    void SetRotation(const Quaternionf& rotation);
    bool SetPositionAndRotation(const Vector3f& position, const Quaternionf& rotation);
    /// Rotates about a world axis by `angle` radians; the position is not touched.
    bool RotateAroundInternal(const Vector3f& axis, float angle);

    // Setters that do not queue: the caller calls QueueChanges afterwards.
    void SetPositionNoQueue(const Vector3f& position);
    void SetRotationNoQueue(const Quaternionf& rotation);
    /// Marks without `excludedSystems`.
    void SetLocalPositionExcept(const Vector3f& position, uint64_t excludedSystems);
    /// Marks `extraSystems` too, on the node and its descendants.
    void SetLocalPositionWithSystems(const Vector3f& position, uint64_t extraSystems);
    void SetLocalRotationWithSystems(const Quaternionf& rotation, uint64_t extraSystems);
    void SetLocalScaleWithSystems(const Vector3f& scale, uint64_t extraSystems);

    // Structure edits (TransformParenting.cpp).
    /// Moves this transform below `newParent` (null: it becomes a root). With `worldPositionStays` the world
    /// pose is kept. False, changing nothing, when a game object involved is being destroyed or (logged) being
    /// activated or deactivated, or when `newParent` lies in this transform's subtree.
    bool SetParent(Transform* newParent, bool worldPositionStays);
    /// Moves this transform among its siblings; an index past the last child means last, a negative one first.
    void SetSiblingIndex(int32_t index, bool notify);
    /// Grows the tree's storage to twice what `extraNodes` more nodes need, when they would not fit.
    void EnsureCapacity(uint32_t extraNodes);
    /// Moves the tree into a new storage of `capacity` nodes.
    void SetCapacity(uint32_t capacity);
    /// Builds a new storage for this transform's whole tree from the Transform objects.
    void BuildHierarchy();
    /// Writes every node's local values back into its transform's serialized fields and destroys the storage.
    void DetachHierarchy();
    /// Takes the subtree out of a surviving parent before its game objects are destroyed.
    void RemoveSubtreeForDestroy();
    /// Leaves the tree of loaded links before this transform is dropped: out of its father's child list, and its
    /// children, which name it as their father, become roots. When the tree already had its storage, the father's
    /// tree and each child's get new ones without this transform.
    void UnlinkLoadedTree();
    /// Points the transforms of the subtree starting at `firstNode` at their nodes and sets the parent indices.
    static void UpdateNodeLinks(TransformHierarchy* hierarchy, uint32_t firstNode);
    /// Ensures the tree has a storage (BuildHierarchy when this transform has none).
    void EnsureHierarchy();

    // Component replacement (GameObject::EnsureSingleTransform and GameObject::ReplaceTransform).
    /// Merges `removed` (another transform of the same game object) into this one: both trees are detached from
    /// their storages, this transform takes over the children it does not have yet, the father's child slot
    /// when it has no father itself, and the scene root link; then the tree is rebuilt. With `copyPlacement` the
    /// removed one's local values are written into this one. `removed` is left without father, children or
    /// storage, ready to be destroyed.
    void MergeFrom(Transform& removed, bool copyPlacement);
    /// Takes the place of `old` in its tree: its father's child slot or scene root link, its children and its
    /// node, whose values become this transform's serialized fields; the node's interest is initialised for this
    /// transform and the node gets a HierarchyReplaced call. This transform's game object must already be set.
    /// `old` is left without father, children or storage.
    void ReplaceInTree(Transform& old);

    // Cloning support.
    /// Links the clones of a copied run: storage pointer and index, father through parentIndex, and children (in
    /// source order) through `nodeRemap` (source node index -> copied node index). `sourceByNode` holds the
    /// source transform of every source node.
    static void LinkClonedNodes(TransformHierarchy* hierarchy, Transform* const* sourceByNode, const int32_t* nodeRemap,
                                uint32_t firstNode);
    /// The node of this transform's last descendant (found through last children).
    uint32_t GetLastDescendantIndex() const;
    static uint64_t GetTypeBoundSystems();
    /// The bit of the rect transform's hierarchy-change system, 0 when it is not registered.
    static uint32_t GetRectTransformHierarchySystemBit();
    /// Registered by the rect transform's class start-up; -1 forgets it.
    static void SetRectTransformHierarchySystem(int32_t system);
    static uint64_t GetHasChangedSystemBit();

    // Serialized image of the node.
    void SyncSerializedFromHierarchy();
    void ApplySerializedToHierarchy();
    const Vector3f& GetSerializedLocalPosition() const { return m_LocalPosition; }
    const Quaternionf& GetSerializedLocalRotation() const { return m_LocalRotation; }
    const Vector3f& GetSerializedLocalScale() const { return m_LocalScale; }
    /// Writes the serialized fields (as a read would); the storage is not touched.
    void SetSerializedValues(const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale);
    /// Component's fields, "m_LocalRotation", "m_LocalPosition", "m_LocalScale", then (unless
    /// kTransferSkipHierarchyLinks) "m_Children" (meta flags 65) and "m_Father" (meta flags 1). Writers take the
    /// values from the storage first; readers hand them to the storage afterwards.
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    // Queries over the Transform objects.
    Transform* GetParent() const { return m_Father; }
    int32_t GetChildCount() const { return static_cast<int32_t>(ChildList().size()); }
    /// Null, with the error "Transform child out of bounds", for an index outside 0..count-1.
    Transform* GetChild(int32_t index) const;
    /// True for this transform itself and for any ancestor.
    /// Every walk up or down is safe on damaged data: a parent chain that loops is logged by GetRoot (which then
    /// returns this transform) and ends the other walks; downward walks follow only children that name their
    /// father back.
    bool IsChildOf(const Transform* parent) const;
    Transform* GetRoot();
    int32_t GetDepth() const;
    uint32_t CountTransforms() const;
    /// The top of `start`'s parent chain, or null when the chain loops.
    static const Transform* FindTopmostAncestor(const Transform* start);
    /// True when a downward walk from `walkRoot` follows `child` of `father`: not null, naming `father` as its
    /// father, and not the walk's root.
    static bool IsWalkedChild(const Transform* child, const Transform* father, const Transform* walkRoot);
    /// The scene whose root list holds this transform, else the one holding the top of its father chain.
    KorvaScene* GetScene() const;
    /// To this transform's game object, then recursively to each child's, in child order.
    void SendMessageToHierarchy(const MessageDescriptor& message, MessageData& data);
    /// The transform at the '/'-separated path of names below this one (".." is the father, a leading '/'
    /// searches the scene); null when none, or deeper than kMaxFindDepth levels.
    Transform* FindRelative(const char* path, bool activeOnly);
    /// The names from the top-most collected transform down to `from`, joined by '/': `from`, its father and so
    /// on, stopping before `stopAt` or after the root.
    static core::string BuildPath(const Transform* from, const Transform* stopAt);

    // The tree's structure, for the object model's own edits (cloning, component replacement, consistency).
    dynamic_array<Transform*>& GetChildrenInternal() { return ChildList(); }
    void SetParentInternal(Transform* father) { m_Father = father; }
    RootNode& GetSceneRootNode() { return m_SceneRootNode; }
    void SetSceneInternal(KorvaScene* scene) { m_Scene = scene; }
    KorvaScene* GetSceneInternal() const { return m_Scene; }
    TransformHierarchy* GetHierarchyInternal() const { return m_Hierarchy; }
    uint32_t GetNodeIndexInternal() const { return m_NodeIndex; }
    void SetHierarchyInternal(TransformHierarchy* hierarchy, uint32_t nodeIndex)
    {
        m_Hierarchy = hierarchy;
        m_NodeIndex = nodeIndex;
    }

private:
    // Children leave a wide parent cheaply: a child that goes away (destroyed or moved to another parent) leaves
    // an empty slot behind in one parent at a time, the pending parent; its list is compacted at the next read,
    // when another parent starts collecting, or when half of it is empty. Every read goes through ChildList.
    dynamic_array<Transform*>& ChildList() const
    {
        if (s_ParentWithEmptySlots == this)
            CompactChildList();
        return m_ChildrenStorage;
    }
    void CompactChildList() const;
    /// Takes `child` out of the list, leaving an empty slot unless it is the last entry.
    void DetachChild(Transform* child);
    /// Takes `child` out of the list and closes the gap; the search runs from both ends.
    void RemoveFromChildren(Transform* child);
    void SyncFenceOfHierarchy() const;
    void JoinSceneOfFormerTree(Transform* formerFather);
    void InitializeNodeInterest(TransformHierarchy* hierarchy, uint32_t node);
    uint32_t BuildHierarchyNodes(TransformHierarchy* hierarchy, uint32_t firstNode, int32_t parentNode);
    void BuildHierarchyNode(TransformHierarchy* hierarchy, uint32_t node, int32_t parentNode);
    /// Detaches this transform from its father when the father chain loops back to it (logged).
    void BreakFatherCycle();
    uint32_t GetLastDescendantNode() const;

    TransformHierarchy* m_Hierarchy;
    uint32_t m_NodeIndex;
    Quaternionf m_LocalRotation;
    Vector3f m_LocalPosition;
    Vector3f m_LocalScale;
    mutable dynamic_array<Transform*> m_ChildrenStorage;
    Transform* m_Father;
    RootNode m_SceneRootNode;
    KorvaScene* m_Scene;

    // The pending parent, its empty slots and the index of its first entry that may still be filled.
    static inline const Transform* s_ParentWithEmptySlots = nullptr;
    static inline size_t s_EmptySlots = 0;
    static inline size_t s_FirstFilledSlot = 0;
};

/// The transform at `path` among the active game objects ('/' first: only roots); null when none.
Transform* FindGameObjectByPath(const char* path);

template <class TransferFunction> void Transform::Transfer(TransferFunction& transfer)
{
    Component::Transfer(transfer);
    if constexpr (TransferFunction::IsWriting())
        if (m_Hierarchy != nullptr)
            SyncSerializedFromHierarchy();
    transfer.Transfer(m_LocalRotation, "m_LocalRotation");
    transfer.Transfer(m_LocalPosition, "m_LocalPosition");
    transfer.Transfer(m_LocalScale, "m_LocalScale");
    if (!transfer.HasFlag(kTransferSkipHierarchyLinks))
    {
        transfer.Transfer(ChildList(), "m_Children", kStrongReferenceMetaFlag | kHiddenMetaFlag);
        transfer.Transfer(m_Father, "m_Father", kHiddenMetaFlag);
    }
    if constexpr (TransferFunction::IsReading())
        if (m_Hierarchy != nullptr)
            ApplySerializedToHierarchy();
}
