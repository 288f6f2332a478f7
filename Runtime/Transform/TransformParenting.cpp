// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Structural edits of transform trees. Each edit keeps three things in step: the Transform objects (father and
// children), the storage with its depth-first chain, and the notifications (change bits, hierarchy-change
// calls, messages to game objects, the scene's root list).
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/SceneManager/KorvaScene.h"
#include "Runtime/SceneManager/RuntimeSceneManager.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"

namespace
{
void SendToGameObject(Transform* transform, const MessageDescriptor& message)
{
    GameObject* gameObject = transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
    if (gameObject == nullptr)
        return;
    MessageData data;
    gameObject->SendMessageToComponents(message, data);
}

bool IsInActivationPass(const Transform* transform)
{
    const GameObject* gameObject = transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
    return gameObject != nullptr && (gameObject->GetActivationState() & kActivationPassMask) != 0;
}

// True while `object` is still the live object registered under `id`.
bool IsSameObject(InstanceID id, const Object* object)
{
    // Compares pointers without reading through `object`, so it can be asked about an object that
    // a message handler has already destroyed.
    return FindObjectInInstanceIDMap(id) == object;
}

bool IsBeingDestroyed(const Transform* transform)
{
    const GameObject* gameObject = transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
    return gameObject != nullptr && gameObject->IsDestroying();
}
} // namespace

void Transform::RemoveFromChildren(Transform* child)
{
    dynamic_array<Transform*>& children = ChildList();
    // From both ends at once: the first and the last child, the common cases, are found at once.
    for (size_t front = 0, back = children.size(); front < back; ++front)
    {
        --back;
        // children.size() stands for "not here" in this round. For five children the pairs tried
        // are 4 and 0, 3 and 1, then 2 alone; a child that is not in the list leaves it unchanged.
        const size_t index = children[back] == child ? back : children[front] == child ? front : children.size();
        if (index != children.size())
        {
            children.erase(children.begin() + index);
            return;
        }
    }
}

// Closes the gaps DetachChild left and ends the collection. The order of the remaining children is
// kept: [A, null, B, null, C] becomes [A, B, C].
void Transform::CompactChildList() const
{
    KORVA_ASSERT(s_ParentWithEmptySlots == this, "only the pending parent has empty child slots");
    s_ParentWithEmptySlots = nullptr;
    dynamic_array<Transform*>& children = m_ChildrenStorage;
    size_t kept = 0;
    for (size_t i = 0; i < children.size(); ++i)
        if (children[i] != nullptr)
            children[kept++] = children[i];
    children.resize_uninitialized(kept);
    s_EmptySlots = 0;
    s_FirstFilledSlot = 0;
}

// Removes a child without shifting the list each time, so taking many children off one parent
// stays cheap. Removed places become null slots. The counters for them are static, so only one
// parent at a time can have such slots. Works on m_ChildrenStorage directly because the gaps must
// survive between calls.
void Transform::DetachChild(Transform* child)
{
    dynamic_array<Transform*>& children = m_ChildrenStorage;
    if (s_ParentWithEmptySlots != this)
    {
        // Not collecting here (yet): the last child simply goes, anything else starts this parent's empty slots.
        if (!children.empty() && children.back() == child)
        {
            ChildList().pop_back();
            return;
        }
        // The counters are about to describe this parent, so the other parent's gaps have to be
        // closed while they still describe it.
        if (s_ParentWithEmptySlots != nullptr)
            s_ParentWithEmptySlots->CompactChildList();
        s_ParentWithEmptySlots = this;
        s_EmptySlots = 0;
        s_FirstFilledSlot = 0;
    }

    size_t index = children.size();
    if (!children.empty() && children.back() == child)
        index = children.size() - 1;
    else
        for (size_t i = s_FirstFilledSlot; i < children.size(); ++i)
            if (children[i] == child)
            {
                index = i;
                break;
            }
    if (index == children.size())
        return;

    if (index + 1 == children.size())
        children.pop_back();
    else
    {
        children[index] = nullptr;
        ++s_EmptySlots;
    }
    // Keeps the last slot filled. Popping C from [null, B, C] leaves [null, B]; popping B then
    // also drops the null, and the list is empty with no empty slots counted.
    while (!children.empty() && children.back() == nullptr)
    {
        children.pop_back();
        --s_EmptySlots;
    }
    while (s_FirstFilledSlot < children.size() && children[s_FirstFilledSlot] == nullptr)
        ++s_FirstFilledSlot;
    // Packs when no gap is left, which ends the collection, or when more than half the slots are
    // empty. With ten children removed from the front, five gaps stay (10 > 10 is false) and the
    // sixth packs the list to four.
    if (s_EmptySlots == 0 || s_EmptySlots * 2 > children.size())
        CompactChildList();
}

// The last child of the last child, down to a leaf, ends the node's run in the depth-first chain;
// a node without children is its own last. This relies on the child lists and the chain having the
// same order.
uint32_t Transform::GetLastDescendantNode() const
{
    const Transform* last = this;
    while (!last->ChildList().empty())
        last = last->ChildList().back();
    return last->m_NodeIndex;
}

uint32_t Transform::GetLastDescendantIndex() const
{
    SyncFenceOfHierarchy();
    return GetLastDescendantNode();
}

// Returns true when the transform ends up below newParent, including when it already was, and
// false when the move is refused. The refusals come before any structural change, so a false
// result leaves the tree as the message handlers left it.
bool Transform::SetParent(Transform* newParent, bool worldPositionStays)
{
    Transform* const oldParent = m_Father;
    // Both storages may be read or rewritten below, so their fences are synced before anything
    // else.
    SyncFenceOfHierarchy();
    if (newParent != nullptr)
        newParent->SyncFenceOfHierarchy();
    if (newParent == oldParent)
        return true;
    if (IsBeingDestroyed(this) || IsBeingDestroyed(newParent))
        return false;
    if (IsInActivationPass(oldParent) || IsInActivationPass(newParent))
    {
        KORVA_ERROR_OBJECT(GetInstanceID(), "Cannot change GameObject hierarchy while activating or deactivating the parent.");
        return false;
    }
    // A transform cannot go below itself or one of its descendants: that would close a loop, and
    // the walks up the father links would not end.
    for (const Transform* ancestor = newParent; ancestor != nullptr; ancestor = ancestor->m_Father)
        if (ancestor == this)
            return false;

    // The handlers of the messages below may destroy or move this transform and either parent: after each send
    // the three are looked up again by instance ID, and the edit stops when it can no longer go on.
    const InstanceID selfID = GetInstanceID();
    const InstanceID oldParentID = oldParent != nullptr ? oldParent->GetInstanceID() : kInstanceIDNone;
    const InstanceID newParentID = newParent != nullptr ? newParent->GetInstanceID() : kInstanceIDNone;
    MessageData noData;
    SendMessageToHierarchy(kOnBeforeTransformParentChanged, noData);
    // The identity tests stand first so that m_Father and the destroying state are read only from
    // objects that still exist.
    if (!IsSameObject(selfID, this) || (newParent != nullptr && !IsSameObject(newParentID, newParent)) || m_Father != oldParent ||
        IsBeingDestroyed(this) || IsBeingDestroyed(newParent))
        return false;
    // A handler may have moved newParent below this transform, so the earlier loop test no longer
    // counts.
    for (const Transform* ancestor = newParent; ancestor != nullptr; ancestor = ancestor->m_Father)
        if (ancestor == this)
            return false;

    Vector3f worldPosition;
    Quaternionf worldRotation;
    Matrix3x3f worldScale;
    UI::RectTransform* const rect = GetType() == TypeOf<UI::RectTransform>() ? static_cast<UI::RectTransform*>(this) : nullptr;
    Vector3f rectPosition;
    Vector2f rectSize;
    if (worldPositionStays)
    {
        // World values depend on the old ancestors, so they are taken before the first link is
        // cut.
        m_Hierarchy->GetWorldPositionAndRotation(m_NodeIndex, &worldPosition, &worldRotation);
        worldScale = m_Hierarchy->GetWorldScale(m_NodeIndex);
        if (rect != nullptr)
            rect->SaveRectState(&rectPosition, &rectSize);
    }

    // Detaching comes before the search for the insertion point. If C moves from P up to P's
    // father R, R's last descendant must be P; with C still listed it would be C, and the run
    // would be linked after itself.
    if (oldParent != nullptr)
        oldParent->DetachChild(this);
    int32_t insertAfter = -1;
    if (newParent != nullptr)
    {
        // Only nodes entering from another storage need room. The call can replace newParent's
        // storage, so its node indices are read after it.
        if (oldParent == nullptr || oldParent->m_Hierarchy != newParent->m_Hierarchy)
            newParent->EnsureCapacity(m_Hierarchy->subtreeSize[m_NodeIndex]);
        // Must be read before the push below, otherwise the walk would end inside the moved
        // subtree.
        insertAfter = static_cast<int32_t>(newParent->GetLastDescendantNode());
        newParent->ChildList().push_back(this);
    }
    // UpdateNodeLinks derives each parent index from m_Father, so the new father has to be set
    // before any of the branches run.
    m_Father = newParent;

    TransformHierarchy* const oldHierarchy = m_Hierarchy;
    const int32_t node = static_cast<int32_t>(m_NodeIndex);
    // The size and end of the run are taken in the old storage, because the branches below give
    // the nodes new indices.
    const int32_t count = static_cast<int32_t>(oldHierarchy->subtreeSize[node]);
    const int32_t last = static_cast<int32_t>(GetLastDescendantNode());
    int32_t kinds = kHierarchyChangeParent | kHierarchyChangeStorage;
    if (newParent != nullptr && oldParent == nullptr)
    {
        // The whole tree joins the new parent's tree.
        TransformHierarchy* target = newParent->m_Hierarchy;
        int32_t first = -1;
        int32_t copiedLast = -1;
        // A transform without a father is node 0 of its storage, so the whole storage is copied.
        target->CopySubtreeInto(*oldHierarchy, 0, &first, &copiedLast, 0, 0, 0, false);
        target->LinkRunAfter(insertAfter, first, copiedLast);
        target->AddToSubtreeSizes(static_cast<int32_t>(newParent->m_NodeIndex), count);
        // Points the transforms at the copied nodes before the old storage they still refer to is
        // destroyed.
        UpdateNodeLinks(target, static_cast<uint32_t>(first));
        DestroyTransformHierarchy(oldHierarchy);
    }
    else if (newParent != nullptr && oldHierarchy == newParent->m_Hierarchy)
    {
        // Within one storage only the run moves.
        oldHierarchy->UnlinkRun(node, last);
        oldHierarchy->AddToSubtreeSizes(static_cast<int32_t>(oldParent->m_NodeIndex), -count);
        oldHierarchy->LinkRunAfter(insertAfter, node, last);
        oldHierarchy->AddToSubtreeSizes(static_cast<int32_t>(newParent->m_NodeIndex), count);
        UpdateNodeLinks(oldHierarchy, static_cast<uint32_t>(node));
        // The nodes keep their indices and storage here, so the storage kind is left out.
        kinds = kHierarchyChangeParent;
    }
    else if (newParent != nullptr)
    {
        // From one tree into another.
        TransformHierarchy* target = newParent->m_Hierarchy;
        int32_t first = -1;
        int32_t copiedLast = -1;
        // Copies while the source run is still intact; freeing it first would release the nodes
        // being read.
        target->CopySubtreeInto(*oldHierarchy, static_cast<uint32_t>(node), &first, &copiedLast, 0, 0, 0, false);
        oldHierarchy->UnlinkRun(node, last);
        oldHierarchy->AddToSubtreeSizes(static_cast<int32_t>(oldParent->m_NodeIndex), -count);
        oldHierarchy->FreeRun(node, last);
        target->LinkRunAfter(insertAfter, first, copiedLast);
        target->AddToSubtreeSizes(static_cast<int32_t>(newParent->m_NodeIndex), count);
        UpdateNodeLinks(target, static_cast<uint32_t>(first));
    }
    else
    {
        // The subtree becomes a tree of its own, in a storage sized exactly to it.
        TransformHierarchy* target = CreateTransformHierarchy(static_cast<uint32_t>(count), GetMemoryLabel());
        target->CopyTreeInto(*oldHierarchy, static_cast<uint32_t>(node), 0, 0, 0, false);
        oldHierarchy->UnlinkRun(node, last);
        oldHierarchy->FreeRun(node, last);
        oldHierarchy->AddToSubtreeSizes(static_cast<int32_t>(oldParent->m_NodeIndex), -count);
        // The subtree's top is node 0 of the new storage, which gives it parent index -1.
        UpdateNodeLinks(target, 0);
    }

    TransformChangeDispatch& dispatch = GetTransformChangeDispatch();
    const uint64_t moved = dispatch.GetSystemsInterestedIn(kTransformChangePosition | kTransformChangeRotation |
                                                           kTransformChangeScale | kTransformChangeParent);
    // The same mask goes to the node and its descendants, since a new chain of ancestors can
    // change the world values of the whole subtree even though local values were kept.
    m_Hierarchy->MarkChanged(m_NodeIndex, moved, moved);
    dispatch.QueueHierarchy(m_Hierarchy);
    if (worldPositionStays)
    {
        // Without this the local values stay as they were and the object may jump in world space.
        // A skewed world scale can only be kept approximately.
        m_Hierarchy->SetWorldPoseKeepScale(m_NodeIndex, worldPosition, worldRotation, worldScale);
        if (rect != nullptr)
            rect->RestoreRectState(rectPosition, rectSize, true);
    }
    dispatch.QueueHierarchy(m_Hierarchy);

    TransformHierarchyChangeDispatch& hierarchyDispatch = GetTransformHierarchyChangeDispatch();
    hierarchyDispatch.DispatchSubtree(m_Hierarchy, m_NodeIndex, kinds);
    // The old and new parents are reported separately, so an ancestor they share is in both calls:
    // moving a node between two children of R reports R twice to a system whose bit it carries.
    if (oldParent != nullptr)
        hierarchyDispatch.DispatchToAncestors(oldParent->m_Hierarchy, static_cast<int32_t>(oldParent->m_NodeIndex),
                                              kHierarchyChangeChildren);
    if (newParent != nullptr)
        hierarchyDispatch.DispatchToAncestors(newParent->m_Hierarchy, static_cast<int32_t>(newParent->m_NodeIndex),
                                              kHierarchyChangeChildren);

    // The scene's root list follows the structure before any script code runs.
    if (oldParent == nullptr)
        KorvaScene::RemoveRootTransform(*this);
    else if (newParent == nullptr)
        JoinSceneOfFormerTree(oldParent);

    if (GameObject* gameObject = GetGameObjectPtr())
        gameObject->RefreshActivation();
    // Refreshing the activation may have destroyed this transform. The move itself is complete by
    // then, so the result is still true.
    if (!IsSameObject(selfID, this))
        return true;

    SendMessageToHierarchy(kOnTransformParentChanged, noData);
    // The parents are looked up once more, because handlers of the previous message may have
    // destroyed them.
    if (oldParent != nullptr && IsSameObject(oldParentID, oldParent))
        SendToGameObject(oldParent, kOnTransformChildrenChanged);
    if (newParent != nullptr && IsSameObject(newParentID, newParent))
        SendToGameObject(newParent, kOnTransformChildrenChanged);
    return true;
}

void Transform::JoinSceneOfFormerTree(Transform* formerFather)
{
    Transform* root = formerFather;
    // A former father in a scene's root list is itself the root, which saves the walk up.
    if (!root->m_SceneRootNode.IsInList())
        root = root->GetRoot();
    // The new root goes to the scene of the tree it left, or to the scene for new roots when that
    // tree has none. A persistent transform joins no root list.
    KorvaScene* scene = root->m_Scene != nullptr ? root->m_Scene : GetSceneManager().GetSceneForNewRoots();
    if (scene != nullptr && !IsPersistent())
        scene->AddRootTransform(*this);
}

void Transform::SetSiblingIndex(int32_t index, bool notify)
{
    SyncFenceOfHierarchy();
    if (m_Father == nullptr)
        return;
    dynamic_array<Transform*>& siblings = m_Father->ChildList();
    // Script code may pass a negative index: it means first.
    if (index < 0)
        index = 0;
    const size_t count = siblings.size();
    // Only an index that names the transform's own place is no move; an index at or past the end still moves
    // the transform to the end (already there when it is the last child) and notifies.
    if (static_cast<size_t>(index) < count && siblings[static_cast<size_t>(index)] == this)
        return;
    // The count still includes this transform, so target is its final place after removal. In [A,
    // B, C, D], A with index 2 gives [B, C, A, D], and index 9 is cut to 3, giving [B, C, D, A].
    const size_t target = static_cast<size_t>(index) < count ? static_cast<size_t>(index) : count - 1;
    m_Father->RemoveFromChildren(this);
    siblings.insert(siblings.begin() + target, this);

    const int32_t node = static_cast<int32_t>(m_NodeIndex);
    const int32_t last = static_cast<int32_t>(GetLastDescendantNode());
    // The list already has the new order while the chain does not yet. The run goes after the
    // whole subtree of the sibling now in front or, for a first child, directly after the father's
    // node.
    const int32_t after =
        static_cast<int32_t>(target > 0 ? siblings[target - 1]->GetLastDescendantNode() : m_Father->m_NodeIndex);
    // The father stays the same, so neither the subtree sizes nor the parent indices need a
    // change.
    m_Hierarchy->UnlinkRun(node, last);
    m_Hierarchy->LinkRunAfter(after, node, last);

    if (!notify)
        return;
    GetTransformHierarchyChangeDispatch().DispatchToAncestors(m_Hierarchy, static_cast<int32_t>(m_Father->m_NodeIndex),
                                                              kHierarchyChangeChildren);
    TransformChangeDispatch& dispatch = GetTransformChangeDispatch();
    const uint64_t reordered = dispatch.GetSystemsInterestedIn(kTransformChangeSiblingOrder);
    m_Hierarchy->MarkChanged(m_NodeIndex, reordered, reordered);
    dispatch.QueueHierarchy(m_Hierarchy);
    SendToGameObject(m_Father, kOnTransformChildrenChanged);
}

void Transform::EnsureCapacity(uint32_t extraNodes)
{
    SyncFenceOfHierarchy();
    // subtreeSize[0] is the root's and so counts the whole tree. With 6 nodes and 3 extra, 9 are
    // needed: a capacity of 8 is raised to 18, one of 9 is kept. The doubling leaves room so that
    // repeated additions do not reallocate each time.
    const uint32_t needed = extraNodes + m_Hierarchy->subtreeSize[0];
    if (m_Hierarchy->capacity < needed)
        SetCapacity(2 * needed);
}

// Replaces the storage by a copy of another capacity, so pointers to the old storage are dead
// after a call that changes it. An equal capacity does nothing and sends nothing.
void Transform::SetCapacity(uint32_t capacity)
{
    SyncFenceOfHierarchy();
    TransformHierarchy* const oldHierarchy = m_Hierarchy;
    if (oldHierarchy->capacity == capacity)
        return;
    TransformHierarchy* hierarchy = CreateTransformHierarchy(capacity, GetRoot()->GetMemoryLabel());
    hierarchy->CopyTreeInto(*oldHierarchy, 0, 0, 0, 0, false);
    // Must come before the old storage is destroyed, since the transforms refer to it until then.
    UpdateNodeLinks(hierarchy, 0);
    DestroyTransformHierarchy(oldHierarchy);
    GetTransformChangeDispatch().QueueHierarchy(hierarchy);
    GetTransformHierarchyChangeDispatch().DispatchSubtree(hierarchy, 0, kHierarchyChangeStorage);
}

// Overwrites the node's three masks and leaves the storage's unions alone; both callers merge the
// node's bits into the unions afterwards.
void Transform::InitializeNodeInterest(TransformHierarchy* hierarchy, uint32_t node)
{
    const uint64_t hasChanged = GetHasChangedSystemBit();
    // The has-changed bit starts set, so a new node reads as changed from the beginning.
    hierarchy->changedSystems[node] = hasChanged;
    hierarchy->interestedSystems[node] = hasChanged;
    hierarchy->hierarchySystems[node] = Is(TypeOf<UI::RectTransform>()) ? GetRectTransformHierarchySystemBit() : 0;
    GetTransformChangeDispatch().RecomputeInterest(hierarchy, node);
}

void Transform::BuildHierarchyNode(TransformHierarchy* hierarchy, uint32_t node, int32_t parentNode)
{
    // The old storage and index are read first because SetHierarchyInternal replaces them, and the
    // old node is the source of the copy below.
    TransformHierarchy* const oldHierarchy = m_Hierarchy;
    const uint32_t oldNode = m_NodeIndex;
    SetHierarchyInternal(hierarchy, node);
    hierarchy->parentIndex[node] = parentNode;
    hierarchy->nodeTransform[node] = this;
    if (oldHierarchy != nullptr)
    {
        hierarchy->nodeTRS[node] = oldHierarchy->nodeTRS[oldNode];
        hierarchy->scaleClass[node] = oldHierarchy->scaleClass[oldNode];
        // Pending change bits move along, so a rebuild does not lose changes that have not been
        // dispatched yet.
        hierarchy->changedSystems[node] = oldHierarchy->changedSystems[oldNode];
        hierarchy->interestedSystems[node] = oldHierarchy->interestedSystems[oldNode];
        hierarchy->hierarchySystems[node] = oldHierarchy->hierarchySystems[oldNode];
    }
    else
    {
        // A transform without storage takes its placement from the serialized fields, which
        // DetachHierarchy fills before it drops a storage.
        hierarchy->SetLocalTRS(node, m_LocalPosition, m_LocalRotation, m_LocalScale);
        InitializeNodeInterest(hierarchy, node);
    }
    hierarchy->changedSystemsUnion |= hierarchy->changedSystems[node];
    hierarchy->interestedSystemsUnion |= hierarchy->interestedSystems[node];
}

// Numbers the subtree upward from firstNode and returns the first unused number. For R with
// children A and C, and B below A, the nodes are R 0, A 1, B 2, C 3.
uint32_t Transform::BuildHierarchyNodes(TransformHierarchy* hierarchy, uint32_t firstNode, int32_t parentNode)
{
    // Depth-first pre-order without recursion (trees may be very deep): a node's subtree size is known once
    // its last child's subtree is done.
    struct Level
    {
        Transform* transform;
        uint32_t node;
        size_t nextChild;
    };
    dynamic_array<Level> stack(kMemTempAlloc);
    BuildHierarchyNode(hierarchy, firstNode, parentNode);
    stack.push_back(Level{this, firstNode, 0});
    uint32_t next = firstNode + 1;
    while (!stack.empty())
    {
        // The push below may move the stack's memory, so this reference must not be used after it;
        // the parent index is read first and the loop restarts right away.
        Level& level = stack.back();
        if (level.nextChild < level.transform->ChildList().size())
        {
            Transform* child = level.transform->ChildList()[level.nextChild++];
            // The same children CountTransforms counts, so the nodes fit the storage.
            if (!IsWalkedChild(child, level.transform, this))
                continue;
            const int32_t parent = static_cast<int32_t>(level.node);
            child->BuildHierarchyNode(hierarchy, next, parent);
            stack.push_back(Level{child, next, 0});
            ++next;
            continue;
        }
        // All descendants have been numbered by now, so the difference is the size with the node
        // itself. For A at node 1 with B at 2, next is 3 and the size is 2.
        hierarchy->subtreeSize[level.node] = next - level.node;
        stack.pop_back();
    }
    return next;
}

// Rebuilds the storage of the whole tree, whichever transform it is called on. It also serves a
// tree that has no storage yet.
void Transform::BuildHierarchy()
{
    Transform* root = GetRoot();
    TransformHierarchy* const oldHierarchy = root->m_Hierarchy;
    if (oldHierarchy != nullptr)
        SyncFence(oldHierarchy->fence);
    const uint32_t count = root->CountTransforms();
    TransformHierarchy* hierarchy = CreateTransformHierarchy(count, root->GetMemoryLabel());
    hierarchy->ReserveRun(count);
    root->BuildHierarchyNodes(hierarchy, 0, -1);
    GetTransformChangeDispatch().QueueHierarchy(hierarchy);
    // The new nodes copy their values from the old storage, so it has to live until the build is
    // done.
    DestroyTransformHierarchy(oldHierarchy);
    GetTransformHierarchyChangeDispatch().DispatchSubtree(hierarchy, 0, kHierarchyChangeStorage);
}

void Transform::DetachHierarchy()
{
    TransformHierarchy* const hierarchy = m_Hierarchy;
    if (hierarchy == nullptr)
        return;
    SyncFence(hierarchy->fence);
    // Starts at node 0, not at this transform: the storage belongs to the whole tree, so each of
    // its transforms gets its placement written back and loses its link.
    for (int32_t node = 0; node != -1; node = hierarchy->nextNode[node])
    {
        Transform* transform = hierarchy->nodeTransform[node];
        const TransformTRS& trs = hierarchy->nodeTRS[node];
        transform->m_LocalPosition = trs.localPosition;
        transform->m_LocalRotation = trs.localRotation;
        transform->m_LocalScale = trs.localScale;
        transform->m_Hierarchy = nullptr;
    }
    DestroyTransformHierarchy(hierarchy);
}

void Transform::RemoveSubtreeForDestroy()
{
    if (m_Hierarchy != nullptr)
    {
        SyncFence(m_Hierarchy->fence);
        // Sent before anything is unlinked, so callbacks can still walk the subtree and its
        // ancestors.
        GetTransformHierarchyChangeDispatch().DispatchSubtree(m_Hierarchy, m_NodeIndex, kHierarchyChangeDestroyed);
    }
    if (m_Father == nullptr)
        return;
    // Destroying many children of one father is where the null slots of DetachChild pay off.
    m_Father->DetachChild(this);
    if (m_Hierarchy != nullptr)
    {
        const int32_t node = static_cast<int32_t>(m_NodeIndex);
        // The end of the run and the subtree size are read before the run is unlinked and freed.
        const int32_t last = static_cast<int32_t>(GetLastDescendantNode());
        const int32_t count = static_cast<int32_t>(m_Hierarchy->subtreeSize[node]);
        const int32_t fatherNode = static_cast<int32_t>(m_Father->m_NodeIndex);
        m_Hierarchy->UnlinkRun(node, last);
        m_Hierarchy->FreeRun(node, last);
        m_Hierarchy->AddToSubtreeSizes(fatherNode, -count);
        GetTransformHierarchyChangeDispatch().DispatchToAncestors(m_Hierarchy, fatherNode, kHierarchyChangeChildren);
    }
    SendToGameObject(m_Father, kOnTransformChildrenChanged);
}

// Makes the transforms of a subtree and their nodes agree after a copy or a move. The chain and
// the subtree size of firstNode must be in place already, and so must m_Father of its transform.
void Transform::UpdateNodeLinks(TransformHierarchy* hierarchy, uint32_t firstNode)
{
    const uint32_t count = hierarchy->subtreeSize[firstNode];
    int32_t node = static_cast<int32_t>(firstNode);
    for (uint32_t i = 0; i < count; ++i, node = hierarchy->nextNode[node])
    {
        Transform* transform = hierarchy->nodeTransform[node];
        transform->SetHierarchyInternal(hierarchy, static_cast<uint32_t>(node));
        // Fathers come before their children in the chain, so their index is already current.
        hierarchy->parentIndex[node] = node == 0 ? -1 : static_cast<int32_t>(transform->m_Father->m_NodeIndex);
    }
}

// Gives cloned transforms the same shape as their sources. sourceByNode is indexed by the clone's
// node, nodeRemap by the source's node, and parentIndex must already hold node numbers of the new
// storage.
void Transform::LinkClonedNodes(TransformHierarchy* hierarchy, Transform* const* sourceByNode, const int32_t* nodeRemap,
                                uint32_t firstNode)
{
    const uint32_t count = hierarchy->subtreeSize[firstNode];
    int32_t node = static_cast<int32_t>(firstNode);
    for (uint32_t i = 0; i < count; ++i, node = hierarchy->nextNode[node])
    {
        Transform* clone = hierarchy->nodeTransform[node];
        clone->SetHierarchyInternal(hierarchy, static_cast<uint32_t>(node));
        const int32_t parent = hierarchy->parentIndex[node];
        clone->m_Father = parent == -1 ? nullptr : hierarchy->nodeTransform[parent];
        const Transform* source = sourceByNode[node];
        clone->ChildList().resize_uninitialized(source->ChildList().size());
        // Goes from the source child to its node, to the clone's node, to the clone: a source
        // child at node 5 with nodeRemap[5] = 2 gives nodeTransform[2]. Each child therefore needs
        // a clone, and the sibling order is kept.
        for (size_t c = 0; c < source->ChildList().size(); ++c)
            clone->ChildList()[c] = hierarchy->nodeTransform[nodeRemap[source->ChildList()[c]->m_NodeIndex]];
    }
}

void Transform::MergeFrom(Transform& removed, bool copyPlacement)
{
    // Both trees give up their storage first, which saves the placements in the serialized fields
    // and lets the links below change without keeping a chain in step.
    DetachHierarchy();
    removed.DetachHierarchy();

    for (Transform* child : removed.ChildList())
    {
        // A child listed by both transforms is kept once; its father is set in either case.
        bool alreadyChild = false;
        for (const Transform* own : ChildList())
            alreadyChild |= own == child;
        if (!alreadyChild)
            ChildList().push_back(child);
        child->m_Father = this;
    }
    removed.ChildList().clear();

    Transform* const formerFather = removed.m_Father;
    if (Transform* father = removed.m_Father)
    {
        if (m_Father == nullptr)
        {
            // Taking over the slot keeps the place among the siblings. When this transform already
            // has a father, the removed one is simply taken off its own father's list.
            for (Transform*& slot : father->ChildList())
                if (slot == &removed)
                    slot = this;
            m_Father = father;
        }
        else
            father->RemoveFromChildren(&removed);
        removed.m_Father = nullptr;
    }
    // The scene is read before the root entry is removed, and this transform takes that place only
    // if it ended up without a father.
    KorvaScene* scene = removed.m_SceneRootNode.IsInList() ? removed.m_Scene : nullptr;
    KorvaScene::RemoveRootTransform(removed);
    if (scene != nullptr && m_Father == nullptr)
        scene->AddRootTransform(*this);

    BuildHierarchy();
    // The removed transform's former tree lost its storage too when it is another tree.
    if (formerFather != nullptr)
        formerFather->EnsureHierarchy();
    if (copyPlacement)
    {
        // The removed transform's fields are current because its storage was detached above; the
        // setters run after the rebuild, so the copied values reach the new storage.
        SetLocalPositionWithSystems(removed.m_LocalPosition, 0);
        SetLocalRotationWithSystems(removed.m_LocalRotation, 0);
        SetLocalScaleWithSystems(removed.m_LocalScale, 0);
        if (Is<UI::RectTransform>())
        {
            const Vector3f& position = removed.m_LocalPosition;
            static_cast<UI::RectTransform*>(this)->InitAnchoredPosition(Vector2f(position.x, position.y));
        }
    }
}

// Puts this transform in the place of `old` without changing the tree's shape: same sibling slot
// or scene, same children, same storage node. The placement kept in the node therefore carries
// over.
void Transform::ReplaceInTree(Transform& old)
{
    if (Transform* father = old.m_Father)
    {
        for (Transform*& slot : father->ChildList())
            if (slot == &old)
                slot = this;
        m_Father = father;
        old.m_Father = nullptr;
    }
    else if (old.m_SceneRootNode.IsInList())
    {
        KorvaScene* scene = old.m_Scene;
        KorvaScene::RemoveRootTransform(old);
        scene->AddRootTransform(*this);
    }
    ChildList().swap(old.ChildList());
    for (Transform* child : ChildList())
        child->m_Father = this;

    TransformHierarchy* hierarchy = old.m_Hierarchy;
    if (hierarchy == nullptr)
        return;
    SyncFence(hierarchy->fence);
    const uint32_t node = old.m_NodeIndex;
    // The old transform lets go of the node before this one takes it over, so the two do not claim
    // it together.
    old.SetHierarchyInternal(nullptr, 0);
    SetHierarchyInternal(hierarchy, node);
    hierarchy->nodeTransform[node] = this;
    // The node holds the current placement, so the fields are refreshed before the anchored
    // position is derived from them.
    SyncSerializedFromHierarchy();
    if (Is<UI::RectTransform>())
        static_cast<UI::RectTransform*>(this)->InitAnchoredPosition(Vector2f(m_LocalPosition.x, m_LocalPosition.y));
    // The node's change interest starts over for the new class. Its hierarchy-change bits stay, except the rect
    // transform's, which follows the class: the systems that hold them are the ones the replacement call is for.
    const uint32_t rectBit = GetRectTransformHierarchySystemBit();
    // Must be read before InitializeNodeInterest overwrites the mask. With 0b0110 and a rect bit
    // of 0b0010, 0b0100 is kept; a rect transform then ends with 0b0110, another class with
    // 0b0100.
    const uint32_t keptHierarchySystems = hierarchy->hierarchySystems[node] & ~rectBit;
    InitializeNodeInterest(hierarchy, node);
    hierarchy->hierarchySystems[node] |= keptHierarchySystems;
    hierarchy->changedSystemsUnion |= hierarchy->changedSystems[node];
    hierarchy->interestedSystemsUnion |= hierarchy->interestedSystems[node];
    GetTransformHierarchyChangeDispatch().DispatchNode(hierarchy, node, kHierarchyChangeReplaced);
}
