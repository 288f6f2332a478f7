// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The skinned mesh renderers' manager: which renderers are skinned each frame, their bone caches keyed by
// instance ID, and the transform update of tracked renderers in jobs.
#include "Runtime/Graphics/Mesh/SkinnedMeshRenderer.h"

#include <algorithm>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Mesh/SkinnedMeshRendererInternal.h"
#include "Runtime/Graphics/RendererUpdateManager.h"
#include "Runtime/Jobs/JobBatchDispatcher.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Modules/AnimationInterface.h"
#include "Runtime/Serialize/Transfer/BinaryReadTransfer.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"
#include "Runtime/Utilities/HashMap.h"

namespace
{
// Robert Jenkins' integer mix spreads instance IDs over the buckets.
uint32_t SkinnedManagerHashKey(int32_t key)
{
    // Callers mask the result with kBucketCount - 1 to pick a bucket, and every lookup, link and
    // unlink has to go through this same hash, or a record would be searched for in a chain it was
    // never put on.
    return core::HashInteger32(static_cast<uint32_t>(key));
}

// The dispatch takes a plain function, so this one and its sibling below forward to the manager
// through the global. The null check covers a notification that comes while no manager is set.
void SkinnedManagerRendererNodesChanged(const TransformAccess* entries, uint32_t count)
{
    if (s_SkinnedMeshRendererManager != nullptr)
        s_SkinnedMeshRendererManager->OnRendererNodesChanged(entries, count);
}

void SkinnedManagerRootNodesChanged(const TransformAccess* entries, uint32_t count)
{
    if (s_SkinnedMeshRendererManager != nullptr)
        s_SkinnedMeshRendererManager->OnRootNodesChanged(entries, count);
}

// The node's Transform is a descendant of (or is) `ancestor`.
bool SkinnedManagerIsBelow(const TransformHierarchy& hierarchy, int32_t node, int32_t ancestor)
{
    // Climbs the parent links until they end at -1. A node counts as below itself, and a start
    // node of -1 gives false at once.
    for (; node != -1; node = hierarchy.parentIndex[node])
        if (node == ancestor)
            return true;
    return false;
}

// Finds the renderer by way of the Transform stored for the node, its GameObject and then the
// component. Null comes back when the node has no Transform, the Transform has no object or the
// object has no such component, so every caller checks for it.
SkinnedMeshRenderer* SkinnedManagerRendererAt(const TransformAccess& entry)
{
    Transform* transform = entry.hierarchy->nodeTransform[entry.nodeIndex];
    GameObject* object = transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
    return object != nullptr ? static_cast<SkinnedMeshRenderer*>(object->FindComponentOfType(TypeOf<SkinnedMeshRenderer>()))
                             : nullptr;
}
} // namespace

SkinnedMeshRendererManager::SkinnedMeshRendererManager()
{
    // -1 ends a bucket chain, so all chains must start that way before the first lookup walks one.
    std::fill(std::begin(m_Buckets), std::end(m_Buckets), -1);
    TransformHierarchyChangeDispatch& dispatch = GetTransformHierarchyChangeDispatch();
    m_RendererSystem = dispatch.RegisterSystem("SkinnedMeshRendererManager::kHierarchySystemInvalidationRenderer",
                                               kHierarchyChangeStorage, &SkinnedManagerRendererNodesChanged);
    m_RootSystem = dispatch.RegisterSystem("SkinnedMeshRendererManager::kHierarchySystemInvalidationRoot",
                                           kHierarchyChangeStorage | kHierarchyChangeChildren | kHierarchyChangeParent |
                                               kHierarchyChangeDestroyed,
                                           &SkinnedManagerRootNodesChanged);
}

SkinnedMeshRendererManager::~SkinnedMeshRendererManager()
{
    TransformHierarchyChangeDispatch& dispatch = GetTransformHierarchyChangeDispatch();
    // Both systems are taken out of the dispatch before the records are deleted, because their
    // handlers look records up through the bucket chains.
    dispatch.UnregisterSystem(m_RendererSystem);
    dispatch.UnregisterSystem(m_RootSystem);
    for (SkinnedBoneCacheRecord* record : m_Records)
        KORVA_DELETE(record, kMemRenderer);
}

bool SkinnedMeshRendererManager::IsValidSlot(int32_t slot) const
{
    // A slot is valid while a renderer occupies it. This covers the -1 of a renderer outside the
    // manager as well as freed slots, which keep their place in the arrays with a null pointer.
    return slot >= 0 && static_cast<size_t>(slot) < m_Renderers.size() && m_Renderers[static_cast<size_t>(slot)] != nullptr;
}

void SkinnedMeshRendererManager::UpdateTracked(int32_t slot)
{
    const size_t i = static_cast<size_t>(slot);
    // Being tracked means that UpdateAllSkinnedMeshes marks the slot pending each frame. One of
    // the three conditions is enough: a hidden renderer with a root bone is tracked although it
    // may not be skinned, while a hidden one with no root bone and no offscreen updating is not.
    // Call this again whenever one of these inputs changes.
    m_Tracked[i] = (m_Renderers[i]->HasRootBone() || m_Visible[i] != 0 || m_UpdateOffscreen[i] != 0) ? 1 : 0;
}

void SkinnedMeshRendererManager::AddRenderer(SkinnedMeshRenderer& renderer)
{
    // A manager index of -1 means not registered, so adding a renderer twice changes nothing.
    if (renderer.GetManagerIndex() != -1)
        return;
    int32_t slot;
    if (!m_FreeSlots.empty())
    {
        // Freed slots are reused, last freed first, so the other renderers' indices stay as they
        // are and the arrays grow only when no hole is left.
        slot = m_FreeSlots.back();
        m_FreeSlots.pop_back();
    }
    else
    {
        slot = static_cast<int32_t>(m_Renderers.size());
        // These arrays run in parallel and are indexed by slot, so a new one has to be extended
        // here too. The record stays null and the chain link -1 until RegisterRecord fills them.
        m_Renderers.push_back(nullptr);
        m_Records.push_back(nullptr);
        m_NextInBucket.push_back(-1);
        m_Visible.push_back(0);
        m_UpdateOffscreen.push_back(0);
        m_Tracked.push_back(0);
        m_Dirty.push_back(1);
        m_Pending.push_back(0);
    }
    const size_t i = static_cast<size_t>(slot);
    // The per-slot state is written again for a reused slot as well. The pointer must be in place
    // before UpdateTracked, which asks the renderer for its root bone.
    m_Renderers[i] = &renderer;
    m_Visible[i] = renderer.IsVisibleInScene() ? 1 : 0;
    m_UpdateOffscreen[i] = renderer.GetUpdateWhenOffscreen() ? 1 : 0;
    m_Dirty[i] = 1;
    m_Pending[i] = 0;
    renderer.SetManagerIndex(slot);
    UpdateTracked(slot);
    ++m_RendererCount;
}

void SkinnedMeshRendererManager::RemoveRenderer(SkinnedMeshRenderer& renderer)
{
    const int32_t slot = renderer.GetManagerIndex();
    // The pointer is compared too, so a stale index cannot remove another renderer that now holds
    // the slot.
    if (!IsValidSlot(slot) || m_Renderers[static_cast<size_t>(slot)] != &renderer)
        return;
    // This goes first because DropRecord still reads the renderer through m_Renderers[slot], which
    // the next lines set to null.
    DropRecord(slot);
    const size_t i = static_cast<size_t>(slot);
    m_Renderers[i] = nullptr;
    m_Visible[i] = m_UpdateOffscreen[i] = m_Tracked[i] = m_Pending[i] = 0;
    m_Dirty[i] = 1;
    m_FreeSlots.push_back(slot);
    renderer.SetManagerIndex(-1);
    --m_RendererCount;
}

void SkinnedMeshRendererManager::SetVisible(SkinnedMeshRenderer& renderer, bool visible)
{
    const int32_t slot = renderer.GetManagerIndex();
    if (!IsValidSlot(slot))
        return;
    // Only the flags change. The bone cache record is kept, so a renderer that is hidden and shown
    // again need not have it rebuilt.
    m_Visible[static_cast<size_t>(slot)] = visible ? 1 : 0;
    UpdateTracked(slot);
}

bool SkinnedMeshRendererManager::IsVisible(const SkinnedMeshRenderer& renderer) const
{
    const int32_t slot = renderer.GetManagerIndex();
    return IsValidSlot(slot) && m_Visible[static_cast<size_t>(slot)] != 0;
}

bool SkinnedMeshRendererManager::IsTracked(const SkinnedMeshRenderer& renderer) const
{
    const int32_t slot = renderer.GetManagerIndex();
    return IsValidSlot(slot) && m_Tracked[static_cast<size_t>(slot)] != 0;
}

bool SkinnedMeshRendererManager::HasRecord(const SkinnedMeshRenderer& renderer) const
{
    const int32_t slot = renderer.GetManagerIndex();
    return IsValidSlot(slot) && m_Records[static_cast<size_t>(slot)] != nullptr;
}

void SkinnedMeshRendererManager::Invalidate(SkinnedMeshRenderer& renderer)
{
    const int32_t slot = renderer.GetManagerIndex();
    if (!IsValidSlot(slot))
        return;
    // The flag is set here as well because DropRecord returns early when there is no record. A
    // dirty slot is one that RebuildDirtyRecords will try to build again.
    m_Dirty[static_cast<size_t>(slot)] = 1;
    DropRecord(slot);
}

void SkinnedMeshRendererManager::RefreshRenderer(SkinnedMeshRenderer& renderer)
{
    const int32_t slot = renderer.GetManagerIndex();
    if (!IsValidSlot(slot))
        return;
    // The old record goes first, then the offscreen flag is read again and the tracked state
    // worked out from it. The visible flag is left as SetVisible last wrote it.
    Invalidate(renderer);
    m_UpdateOffscreen[static_cast<size_t>(slot)] = renderer.GetUpdateWhenOffscreen() ? 1 : 0;
    UpdateTracked(slot);
}

bool SkinnedMeshRendererManager::BucketHasKey(int32_t key, int32_t exceptSlot) const
{
    // Different keys can share a bucket, so the stored commonRoot is compared as well. Passing a
    // slot to skip lets RegisterRecord and DropRecord ask whether any other record has the same
    // common root. Each slot on a chain must have a record, since it is dereferenced without a
    // check.
    for (int32_t at = m_Buckets[SkinnedManagerHashKey(key) & (kBucketCount - 1)]; at != -1;
         at = m_NextInBucket[static_cast<size_t>(at)])
        if (at != exceptSlot && m_Records[static_cast<size_t>(at)]->commonRoot == key)
            return true;
    return false;
}

void SkinnedMeshRendererManager::UnlinkFromBucket(int32_t slot)
{
    const int32_t key = m_Records[static_cast<size_t>(slot)]->commonRoot;
    // The walk holds a pointer to the link itself, so the head and a middle entry are removed by
    // the same assignment. With a chain 5, 2, 7 and slot 2 to remove, it stops at
    // m_NextInBucket[5] and writes 7 there.
    int32_t* link = &m_Buckets[SkinnedManagerHashKey(key) & (kBucketCount - 1)];
    while (*link != -1 && *link != slot)
        link = &m_NextInBucket[static_cast<size_t>(*link)];
    if (*link == slot)
        *link = m_NextInBucket[static_cast<size_t>(slot)];
    m_NextInBucket[static_cast<size_t>(slot)] = -1;
}

// Takes ownership of the record and makes the slot clean. The slot must have no record yet,
// because an earlier one would be overwritten without being deleted. BuildRecord, reached for
// dirty slots, keeps to this: a slot is clean exactly while it has a record.
void SkinnedMeshRendererManager::RegisterRecord(int32_t slot, SkinnedBoneCacheRecord* record)
{
    m_Records[static_cast<size_t>(slot)] = record;
    // Several renderers can share a common root, and with it a single interest flag on that node.
    // The first record sets the flag and the last one dropped clears it.
    if (!BucketHasKey(record->commonRoot, slot))
        record->hierarchy->SetHierarchySystemInterested(static_cast<uint32_t>(record->commonRootNode), m_RootSystem, true);
    record->hierarchy->SetHierarchySystemInterested(static_cast<uint32_t>(record->rendererNode), m_RendererSystem, true);
    int32_t& head = m_Buckets[SkinnedManagerHashKey(record->commonRoot) & (kBucketCount - 1)];
    m_NextInBucket[static_cast<size_t>(slot)] = head;
    head = slot;
    m_Dirty[static_cast<size_t>(slot)] = 0;
}

void SkinnedMeshRendererManager::DropRecord(int32_t slot)
{
    SkinnedBoneCacheRecord* record = m_Records[static_cast<size_t>(slot)];
    if (record == nullptr)
        return;
    // Unlinking reads the record's key, so it must come before the delete. It also takes this slot
    // off the chain before BucketHasKey looks for other users of the common root.
    UnlinkFromBucket(slot);
    // A rebuilt storage has already freed the copied one: interests are cleared only in the storage the
    // renderer's transform still lives in (the dispatch clears the moved bits itself).
    const Transform* own = SkinnedRendererOwnTransform(*m_Renderers[static_cast<size_t>(slot)]);
    if (own != nullptr && own->GetTransformAccessUnsynced().hierarchy == record->hierarchy)
    {
        if (!BucketHasKey(record->commonRoot, slot))
            record->hierarchy->SetHierarchySystemInterested(static_cast<uint32_t>(record->commonRootNode), m_RootSystem, false);
        record->hierarchy->SetHierarchySystemInterested(static_cast<uint32_t>(record->rendererNode), m_RendererSystem, false);
    }
    KORVA_DELETE(record, kMemRenderer);
    m_Records[static_cast<size_t>(slot)] = nullptr;
    // The slot is dirty again, which keeps the transform jobs from treating it as cached and makes
    // the next rebuild try it.
    m_Dirty[static_cast<size_t>(slot)] = 1;
}

void SkinnedMeshRendererManager::OnRendererNodesChanged(const TransformAccess* entries, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        // Interest is cleared for every reported node, including one where no renderer is found.
        // RegisterRecord sets it again when a new record is built.
        entries[i].hierarchy->SetHierarchySystemInterested(entries[i].nodeIndex, m_RendererSystem, false);
        if (SkinnedMeshRenderer* renderer = SkinnedManagerRendererAt(entries[i]))
            Invalidate(*renderer);
    }
}

void SkinnedMeshRendererManager::OnRootNodesChanged(const TransformAccess* entries, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        const Transform* transform = entries[i].hierarchy->nodeTransform[entries[i].nodeIndex];
        const GameObject* object = transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
        // The key is formed just as the build methods form commonRoot, with 0 standing for a node
        // without an object. Both sides must stay alike or the records would not be found here.
        const int32_t key = object != nullptr ? object->GetInstanceID() : 0;
        // Matching slots are collected before any is dropped, because DropRecord unlinks its slot
        // and resets its next link to -1, which would cut short a walk still going on.
        dynamic_array<int32_t> keyed(kMemTempAlloc);
        for (int32_t at = m_Buckets[SkinnedManagerHashKey(key) & (kBucketCount - 1)]; at != -1;
             at = m_NextInBucket[static_cast<size_t>(at)])
            if (m_Records[static_cast<size_t>(at)]->commonRoot == key)
                keyed.push_back(at);
        for (int32_t slot : keyed)
            DropRecord(slot);
        // DropRecord may have left this flag set, as it skips the flags when the renderer now
        // lives in another hierarchy storage. It is therefore cleared here for the reported node
        // in any case.
        entries[i].hierarchy->SetHierarchySystemInterested(entries[i].nodeIndex, m_RootSystem, false);
    }
}

void SkinnedMeshRendererManager::RebuildDirtyRecords()
{
    for (size_t i = 0; i < m_Renderers.size(); ++i)
        if (m_Renderers[i] != nullptr && m_Dirty[i] != 0)
            BuildRecord(static_cast<int32_t>(i));
}

// Builds the flat list of nodes from which GetSkinMatrices computes a pose without going through
// the Transforms. Each early return leaves the slot without a record and dirty: the renderer is
// then refreshed on the main thread, and its matrices come from CalculateSkinMatrices.
void SkinnedMeshRendererManager::BuildRecord(int32_t slot)
{
    // Bounds not computed yet: served from the Transforms until the main-thread update has computed them.
    const SkinnedMeshRenderer& renderer = *m_Renderers[static_cast<size_t>(slot)];
    if (renderer.IsAABBDirty())
        return;
    if (renderer.IsSkeletonDriven())
    {
        BuildSkeletonRecord(slot);
        return;
    }
    const Transform* own = SkinnedRendererOwnTransform(renderer);
    const Transform* root = renderer.GetActualRootBone();
    if (own == nullptr || root == nullptr || !own->HasHierarchy() || !root->HasHierarchy())
        return;
    const TransformAccess ownAccess = own->GetTransformAccessUnsynced();
    TransformHierarchy* hierarchy = ownAccess.hierarchy;
    // A record stores plain node indices beside one hierarchy pointer, so the renderer, its root
    // bone and all its bones must live in that same hierarchy.
    if (root->GetTransformAccessUnsynced().hierarchy != hierarchy)
        return;

    // The common root: the lowest ancestor of the root bone above every bone.
    const dynamic_array<PPtr<Transform>>& bones = renderer.GetBones();
    // Null bones keep -1 here, so the array stays in step with the renderer's bone list and with
    // the bind poses.
    std::vector<int32_t> boneNodes(bones.size(), -1);
    int32_t common = static_cast<int32_t>(root->GetTransformAccessUnsynced().nodeIndex);
    bool anyBoneFound = false;
    for (size_t b = 0; b < bones.size(); ++b)
    {
        Transform* bone = bones[b];
        if (bone == nullptr)
            continue;
        const TransformAccess access = bone->GetTransformAccessUnsynced();
        if (access.hierarchy != hierarchy)
            return; // bones in two hierarchies: never cached
        anyBoneFound = true;
        boneNodes[b] = static_cast<int32_t>(access.nodeIndex);
        // The candidate starts at the root bone and only ever moves up, so the bones already
        // checked stay below it. If the root bone is a spine and a later bone is a leg beside it,
        // the candidate climbs to their shared parent, and a bone under the spine needs no step.
        while (common != -1 && !SkinnedManagerIsBelow(*hierarchy, boneNodes[b], common))
            common = hierarchy->parentIndex[common];
    }
    if (common == -1)
        return;

    // Slots: every bone's chain up to the top, parents before children.
    auto* record = KORVA_NEW(SkinnedBoneCacheRecord, kMemRenderer)();
    // Slot 0 is reserved for the root inverse, so 0 can also mean that a node has no slot yet. The
    // two pushes below create slot 0; its node value is a filler that the matrix pass never reads.
    std::vector<int32_t> slotOfNode(hierarchy->capacity, 0);
    record->parentSlot.push_back(0);
    record->node.push_back(0);
    std::vector<int32_t> walked;
    for (int32_t node : boneNodes)
    {
        walked.clear();
        // Climbs until the top or a node that an earlier bone has already placed, so shared
        // ancestors get one slot. For a chain of nodes 0, 1, 2, 3 with bones 3 and 1, the first
        // walk gathers 3, 2, 1, 0 and the second gathers nothing.
        for (int32_t at = node; at != -1 && slotOfNode[static_cast<size_t>(at)] == 0; at = hierarchy->parentIndex[at])
            walked.push_back(at);
        // Going backwards gives parents lower slots than their children. In that example nodes 0
        // to 3 get slots 1 to 4, parentSlot becomes 0, 0, 1, 2, 3 and boneSlot becomes 4, 2. The
        // top node has parent slot 0, so its matrix starts from the root inverse.
        for (auto it = walked.rbegin(); it != walked.rend(); ++it)
        {
            const int32_t parent = hierarchy->parentIndex[*it];
            slotOfNode[static_cast<size_t>(*it)] = static_cast<int32_t>(record->node.size());
            record->parentSlot.push_back(parent != -1 ? slotOfNode[static_cast<size_t>(parent)] : 0);
            record->node.push_back(*it);
        }
    }
    // A missing bone maps to slot 0, so its skin matrix is the root inverse times its bind pose.
    for (int32_t node : boneNodes)
        record->boneSlot.push_back(node != -1 ? slotOfNode[static_cast<size_t>(node)] : 0);
    const Transform* commonTransform = hierarchy->nodeTransform[common];
    const GameObject* commonObject = commonTransform != nullptr ? commonTransform->GetGameObjectPtr() : nullptr;
    record->commonRoot = commonObject != nullptr ? commonObject->GetInstanceID() : 0;
    record->commonRootNode = common;
    record->hierarchy = hierarchy;
    record->rendererNode = static_cast<int32_t>(ownAccess.nodeIndex);
    record->anyBoneFound = anyBoneFound;
    RegisterRecord(slot, record);
}

// The renderer's transform update reads its own node and its root's; the record also keys it by the Animator's node,
// so that a change of the hierarchy above the skeleton drops it. Bounds taken from the skeleton (updating while
// offscreen) wait for the Animator's evaluation, which only the main thread does, so those renderers keep the
// main-thread path; so does a renderer not yet bound (its skinning binds it on first use).
void SkinnedMeshRendererManager::BuildSkeletonRecord(int32_t slot)
{
    SkinnedMeshRenderer& renderer = *m_Renderers[static_cast<size_t>(slot)];
    if ((renderer.GetUpdateWhenOffscreen() && renderer.IsMeshSkinned()) || renderer.GetBoundAnimator() == nullptr)
        return;
    SkinMatrixJobData job;
    // The filled job is thrown away; the call serves as a test of whether the skeleton can supply
    // the matrices, and without that no record is made.
    if (!renderer.FillSkeletonJob(job, renderer.GetBindposeCount(), false, true, false))
        return;
    const Transform* own = SkinnedRendererOwnTransform(renderer);
    const Transform* root = renderer.GetActualRootBone();
    const Transform* animator = SkinnedRendererOwnTransform(*renderer.GetBoundAnimatorComponent());
    if (own == nullptr || root == nullptr || animator == nullptr || !own->HasHierarchy() || !root->HasHierarchy() ||
        !animator->HasHierarchy())
        return;
    const TransformAccess ownAccess = own->GetTransformAccessUnsynced();
    const TransformAccess animatorAccess = animator->GetTransformAccessUnsynced();
    if (root->GetTransformAccessUnsynced().hierarchy != ownAccess.hierarchy || animatorAccess.hierarchy != ownAccess.hierarchy)
        return;
    auto* record = KORVA_NEW(SkinnedBoneCacheRecord, kMemRenderer)();
    // Only the reserved slot 0 exists, and boneSlot stays empty. The record is there to mark the
    // slot clean and to receive change notices, while the matrices come from
    // CalculateSkinMatrices.
    record->parentSlot.push_back(0);
    record->node.push_back(0);
    const GameObject* animatorObject = animator->GetGameObjectPtr();
    record->commonRoot = animatorObject != nullptr ? animatorObject->GetInstanceID() : 0;
    record->commonRootNode = static_cast<int32_t>(animatorAccess.nodeIndex);
    record->hierarchy = ownAccess.hierarchy;
    record->rendererNode = static_cast<int32_t>(ownAccess.nodeIndex);
    RegisterRecord(slot, record);
}

bool SkinnedMeshRendererManager::GetSkinMatrices(const SkinnedMeshRenderer& renderer, const Matrix4x4f& rootInverse,
                                                 const Matrix4x4f* bindPoses, Matrix4x4f* out, int count) const
{
    const int32_t slot = renderer.GetManagerIndex();
    const SkinnedBoneCacheRecord* record = IsValidSlot(slot) ? m_Records[static_cast<size_t>(slot)] : nullptr;
    // Without bone transforms (an Animator's skeleton, or no bones) the record holds no bone slots.
    if (record == nullptr || renderer.GetBones().empty())
        return renderer.CalculateSkinMatrices(rootInverse, out, count);
    // There are fewer cached bones than matrices asked for, so the call fails before anything is
    // written to the output.
    if (record->boneSlot.size() < static_cast<size_t>(count))
        return false;
    // One forward pass from the hierarchy's local poses: slot 0 holds the root bone's inverse.
    SkinnedRendererMatrices slots(static_cast<int>(record->node.size()));
    slots.data[0] = rootInverse;
    // One pass is enough because a parent's slot is always lower than its child's:
    // slots.data[parentSlot[s]] is finished by the time slot s needs it. The walk starts at 1 to
    // leave the root inverse alone.
    for (size_t s = 1; s < record->node.size(); ++s)
    {
        const TransformTRS& trs = record->hierarchy->nodeTRS[record->node[s]];
        Matrix4x4f local;
        local.SetTRS(trs.localPosition, trs.localRotation, trs.localScale);
        slots.data[s] = SkinnedRendererProduct(slots.data[record->parentSlot[s]], local);
    }
    for (int i = 0; i < count; ++i)
        out[i] = SkinnedRendererProduct(slots.data[record->boneSlot[static_cast<size_t>(i)]], bindPoses[i]);
    // The result is false when every bone was null, even though the output has been filled from
    // slot 0.
    return record->anyBoneFound;
}

void SkinnedMeshRendererManager::SelectRenderersToSkin(dynamic_array<SkinnedMeshRenderer*>& out) const
{
    out.clear();
    // This is narrower than the tracked test: a root bone alone keeps a hidden renderer's
    // transform data refreshed but does not get its mesh skinned.
    for (size_t i = 0; i < m_Renderers.size(); ++i)
        if (m_Renderers[i] != nullptr && (m_Visible[i] != 0 || m_UpdateOffscreen[i] != 0))
            out.push_back(m_Renderers[i]);
}

void SkinnedMeshRendererManager::UpdateAllSkinnedMeshes()
{
    for (size_t i = 0; i < m_Renderers.size(); ++i)
    {
        if (m_Renderers[i] == nullptr)
            continue;
        SkinnedMeshRenderer& renderer = *m_Renderers[i];
        // Preparation runs for every renderer before the records are rebuilt, since BuildRecord
        // refuses a renderer whose bounds are still dirty.
        renderer.PrepareForUpdate();
        // Bones move without the renderer's own transform: the transform update refreshes every tracked renderer.
        if (m_Tracked[i] != 0)
            m_Pending[i] = 1;
    }
    RebuildDirtyRecords();
    dynamic_array<SkinnedMeshRenderer*> selected(kMemTempAlloc);
    SelectRenderersToSkin(selected);
    // The frame's skinning runs before the transform update here, so the buffers change places now: this
    // frame's skinning writes the other buffer and last frame's vertices stay for motion vectors.
    for (SkinnedMeshRenderer* renderer : selected)
        renderer->SwapSkinnedVertexBuffers();
    SkinRenderers(selected);
}

void SkinnedMeshRendererManager::SkinRenderers(const dynamic_array<SkinnedMeshRenderer*>& renderers)
{
    const bool gpu = IsGPUSkinningEnabled();
    dynamic_array<SkinnedMeshRenderer*> onCPU(kMemTempAlloc);
    // The device's renderers: every pose is scheduled (skeleton jobs run meanwhile), then every call prepared
    // before the first is queued, so the last queued one can run the device's queue.
    struct ScheduledPose
    {
        SkinnedMeshRenderer* renderer;
        std::vector<Matrix4x4f> matrices;
        JobFence fence;
    };
    std::vector<ScheduledPose> poses;
    for (SkinnedMeshRenderer* renderer : renderers)
    {
        if (!gpu || !renderer->CanSkinOnGPU())
        {
            onCPU.push_back(renderer);
            continue;
        }
        // The matrices need a heap buffer that stays in place, because a scheduled job may still
        // be writing to it. Moving the pose into the list hands that buffer over; a copy would
        // leave the job writing to the old one.
        ScheduledPose pose{renderer, std::vector<Matrix4x4f>(static_cast<size_t>(renderer->GetBindposeCount())), JobFence()};
        // A renderer whose matrices cannot be scheduled is left out for this frame; it is not
        // passed on to the CPU path.
        if (renderer->ScheduleBoneMatrices(pose.fence, pose.matrices.data(), static_cast<int>(pose.matrices.size())))
            poses.push_back(std::move(pose));
    }
    std::vector<SkinnedGPUSkinCall> calls;
    for (ScheduledPose& pose : poses)
    {
        // The matrices may be read only once their job is finished. A fence without a group has
        // nothing to wait for.
        if (pose.fence.HasGroup())
            SyncFence(pose.fence);
        SkinnedGPUSkinCall call;
        if (pose.renderer->PrepareSkinOnGPU(pose.matrices.data(), static_cast<int>(pose.matrices.size()), call))
            calls.push_back(call);
    }
    // Only the final call gets true: with three calls the flags are false, false, true. Calls that
    // failed to prepare are not in the list, so the flag always lands on one that is issued.
    for (size_t i = 0; i < calls.size(); ++i)
        SkinnedMeshRenderer::IssueSkinOnGPU(calls[i], i + 1 == calls.size());
    for (SkinnedMeshRenderer* renderer : onCPU)
        renderer->SkinOnCPU();
}

bool IsGPUSkinningEnabled()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    // The device is checked before the capabilities are read. Missing settings count as skinning
    // on the GPU being switched off.
    if (settings == nullptr || !settings->gpuSkinning || !IsGfxDevice())
        return false;
    const GraphicsCaps& caps = GetGraphicsCaps();
    return caps.hasGPUSkinning != 0 || caps.hasComputeSkinning != 0;
}

// One block under TempJobAlloc: this header, then kJobBitSets bit sets of (1 + ceil(slots / 32)) words (word 0 the
// set's used flag, then one bit per slot the job refreshed), then room for the listed renderers.
struct SkinnedTransformJobData : RendererUpdateJobHeader
{
    static constexpr uint32_t kJobBitSets = 16;
    uint32_t* jobBits[kJobBitSets] = {};
    SkinnedMeshRenderer** list = nullptr;
    // Jobs claim entries by adding to this counter, and it goes on rising after the list is full.
    // Readers must therefore limit it to listCapacity.
    std::atomic<uint32_t> listCount{0};
    uint32_t listCapacity = 0;
    uint32_t slotCount = 0;
    bool track = false;
};

namespace
{
uint32_t SkinnedTransformBitWords(uint32_t slotCount)
{
    // Adding 31 rounds up to whole words, and the extra 1 is the used flag. For 40 slots this
    // gives 1 + 71 / 32 = 3 words; for 0 slots it gives 1.
    return 1 + (slotCount + 31) / 32;
}

SkinnedTransformJobData* AllocateSkinnedTransformJobData(RendererScene* scene, uint32_t slotCount, uint32_t listCapacity,
                                                         bool track)
{
    // Adding 15 and masking rounds each part up to a multiple of 16, so a 100-byte part would take
    // 112 bytes and the next part starts aligned.
    const size_t headerSize = (sizeof(SkinnedTransformJobData) + 15) & ~size_t{15};
    const size_t bitsSize =
        track ? SkinnedTransformJobData::kJobBitSets * SkinnedTransformBitWords(slotCount) * sizeof(uint32_t) : 0;
    const size_t listOffset = headerSize + ((bitsSize + 15) & ~size_t{15});
    const size_t size = listOffset + listCapacity * sizeof(SkinnedMeshRenderer*);
    auto* block = static_cast<uint8_t*>(KORVA_MALLOC_ALIGNED(kMemTempJobAlloc, size, 64));
    // The bit sets start cleared, so jobs of one update only ever set bits (several jobs may share a set).
    std::memset(block, 0, size);
    // The header is constructed after the clearing, as zeroing the block later would wipe out its
    // default values.
    auto* data = new (block) SkinnedTransformJobData();
    data->scene = scene;
    data->slotCount = slotCount;
    data->listCapacity = listCapacity;
    data->track = track;
    // The sets lie one after another behind the header: with 40 slots they begin at words 0, 3, 6
    // and so on. Without tracking no room is reserved, and the pointers stay null.
    if (track)
        for (uint32_t k = 0; k < SkinnedTransformJobData::kJobBitSets; ++k)
            data->jobBits[k] = reinterpret_cast<uint32_t*>(block + headerSize) + k * SkinnedTransformBitWords(slotCount);
    data->list = reinterpret_cast<SkinnedMeshRenderer**>(block + listOffset);
    return data;
}

void FreeSkinnedTransformJobData(SkinnedTransformJobData* data)
{
    // The header was built by placement new, so its destructor is called by hand. It sits at the
    // start of the block, which lets the same pointer free the bit sets and the list too.
    data->~SkinnedTransformJobData();
    KORVA_FREE(kMemTempJobAlloc, data);
}

// A group of tracked renderers sharing their hierarchies, refreshed by one job.
struct SkinnedTrackedGroup
{
    // The group owns nothing. The header and the renderer array must outlive the job, which
    // UpdateTrackedRenderers ensures by waiting for every group before it returns.
    const RendererUpdateJobHeader* header;
    SkinnedMeshRenderer* const* renderers;
    uint32_t count;
};

void SkinnedTrackedGroupJob(void* userData)
{
    const SkinnedTrackedGroup& group = *static_cast<const SkinnedTrackedGroup*>(userData);
    for (uint32_t i = 0; i < group.count; ++i)
        group.renderers[i]->ApplyTransformUpdate(*group.header);
}
} // namespace

bool SkinnedMeshRendererManager::IsPending(const SkinnedMeshRenderer& renderer) const
{
    const int32_t slot = renderer.GetManagerIndex();
    return IsValidSlot(slot) && m_Pending[static_cast<size_t>(slot)] != 0;
}

RendererUpdateJobHeader* SkinnedMeshRendererManager::BeginTransformUpdate(RendererScene& scene)
{
    // Records are rebuilt before the jobs start, so the jobs only read them and the dirty flags.
    RebuildDirtyRecords();
    // The bit sets are needed only to tell which pending slots the jobs have covered, so they are
    // left out when nothing is pending.
    const bool track = std::find(m_Pending.begin(), m_Pending.end(), uint8_t{1}) != m_Pending.end();
    // Every slot without a record may be listed; renderers outside the scene (no slot) are refreshed in the job.
    const auto slots = static_cast<uint32_t>(m_Renderers.size());
    return AllocateSkinnedTransformJobData(&scene, slots, slots, track);
}

RendererUpdateJobHeader* SkinnedMeshRendererManager::BeginSingleTransformUpdate(RendererScene& scene,
                                                                                SkinnedMeshRenderer& renderer)
{
    const int32_t slot = renderer.GetManagerIndex();
    // Only this renderer's record is rebuilt. The list needs one entry, and with tracking off the
    // pending flags stay set for the next full update.
    if (IsValidSlot(slot) && m_Dirty[static_cast<size_t>(slot)] != 0)
        BuildRecord(slot);
    return AllocateSkinnedTransformJobData(&scene, static_cast<uint32_t>(m_Renderers.size()), 1, false);
}

void SkinnedMeshRendererManager::RunTransformJob(SkinnedTransformJobData& data, uint32_t jobIndex,
                                                 const TransformAccess* accesses, uint32_t count) const
{
    // More jobs than sets share one; their bits are set atomically, and the sets started cleared.
    uint32_t* bits = data.track ? data.jobBits[jobIndex % SkinnedTransformJobData::kJobBitSets] : nullptr;
    if (bits != nullptr)
        std::atomic_ref<uint32_t>(bits[0]).store(1, std::memory_order_relaxed);
    for (uint32_t i = 0; i < count; ++i)
    {
        SkinnedMeshRenderer* renderer = SkinnedManagerRendererAt(accesses[i]);
        if (renderer == nullptr)
            continue;
        const int32_t slot = renderer->GetManagerIndex();
        const bool inManager = IsValidSlot(slot) && m_Renderers[static_cast<size_t>(slot)] == renderer;
        bool refreshed = false;
        if (!inManager || m_Dirty[static_cast<size_t>(slot)] != 0)
        {
            // Without a valid record: refreshed from its Transforms on the main thread when the update finishes.
            const uint32_t at = data.listCount.fetch_add(1, std::memory_order_relaxed);
            if (at < data.listCapacity)
                data.list[at] = renderer;
            else
                refreshed = true;
        }
        else
            refreshed = true;
        if (refreshed)
            renderer->ApplyTransformUpdate(data);
        // The bit is set for listed renderers as well, because FinishTransformUpdate handles the
        // list before it looks at pending slots. Slot 37 goes to word 1 + 37 / 32 = 2, bit 5. The
        // slot limit guards the size the sets were allocated with.
        if (bits != nullptr && inManager && static_cast<uint32_t>(slot) < data.slotCount)
            std::atomic_ref<uint32_t>(bits[1 + static_cast<uint32_t>(slot) / 32])
                .fetch_or(uint32_t{1} << (static_cast<uint32_t>(slot) % 32), std::memory_order_relaxed);
    }
}

void SkinnedMeshRendererManager::FinishTransformUpdate(SkinnedTransformJobData* data)
{
    SkinnedTransformUpdateStats stats;
    // The first set's pointer is non-null exactly when the data was allocated with tracking.
    stats.jobBitSets = data->jobBits[0] != nullptr;
    // The counter can exceed the capacity: 10 claims on an 8-entry list leave 8 valid entries, and
    // the other two were refreshed in their jobs.
    const uint32_t listed = std::min(data->listCount.load(std::memory_order_relaxed), data->listCapacity);
    for (uint32_t i = 0; i < listed; ++i)
        data->list[i]->ApplyTransformUpdate(*data);
    stats.listed = listed;
    if (data->track)
    {
        // Pending slots that no job refreshed in this update.
        dynamic_array<uint8_t> work(kMemTempAlloc);
        work.resize_initialized(m_Pending.size(), 0);
        for (size_t s = 0; s < m_Pending.size(); ++s)
        {
            if (m_Pending[s] == 0)
                continue;
            bool done = false;
            // A slot beyond the allocated count has no bit to read, so it counts as not done and
            // is refreshed below.
            if (s < data->slotCount)
                for (uint32_t* bits : data->jobBits)
                    done = done || (bits[0] != 0 && (bits[1 + s / 32] & (uint32_t{1} << (s % 32))) != 0);
            work[s] = done ? 0 : 1;
            // The flag is cleared for finished slots and unfinished ones alike, as the latter are
            // now carried in the work array.
            m_Pending[s] = 0;
        }
        stats.pending = UpdateTrackedRenderers(work, *data);
    }
    m_LastTransformUpdate = stats;
    FreeSkinnedTransformJobData(data);
}

uint32_t SkinnedMeshRendererManager::UpdateTrackedRenderers(const dynamic_array<uint8_t>& work,
                                                            const RendererUpdateJobHeader& header)
{
    dynamic_array<SkinnedMeshRenderer*> mainThread(kMemTempAlloc);
    dynamic_array<std::pair<TransformHierarchy*, SkinnedMeshRenderer*>> cached(kMemTempAlloc);
    for (size_t s = 0; s < work.size(); ++s)
    {
        if (work[s] == 0 || m_Renderers[s] == nullptr)
            continue;
        // Slots without a record are refreshed on this thread; the others are paired with their
        // hierarchy so that they can be grouped for jobs.
        if (m_Dirty[s] != 0 || m_Records[s] == nullptr)
            mainThread.push_back(m_Renderers[s]);
        else
            cached.push_back({m_Records[s]->hierarchy, m_Renderers[s]});
    }
    const auto total = static_cast<uint32_t>(mainThread.size() + cached.size());

    // Renderers of one hierarchy go to the same job, which starts after the work pending on that hierarchy.
    std::sort(cached.begin(), cached.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // Groups point straight into this array, so it is filled completely before the first group is
    // made.
    dynamic_array<SkinnedMeshRenderer*> ordered(kMemTempAlloc);
    for (const auto& entry : cached)
        ordered.push_back(entry.second);
    const size_t n = cached.size();
    // Rounds up so that at most 16 groups come out. With 40 renderers it is (40 + 15) / 16 = 3 per
    // group, hence no more than 14 groups.
    const size_t perGroup = (n + SkinnedTransformJobData::kJobBitSets - 1) / SkinnedTransformJobData::kJobBitSets;
    dynamic_array<SkinnedTrackedGroup> groups(kMemTempAlloc);
    dynamic_array<JobFence> groupFences(kMemTempAlloc);
    // Jobs receive pointers to the elements of this array, so it must not be reallocated while
    // groups are added. The limit of 16 groups makes this reservation enough.
    groups.reserve(SkinnedTransformJobData::kJobBitSets);
    groupFences.resize_initialized(SkinnedTransformJobData::kJobBitSets, JobFence());
    // Without a job queue (tools, tests) the groups run here in turn.
    std::optional<JobBatchDispatcher> dispatcher;
    if (GetJobQueue() != nullptr && n > 0)
        dispatcher.emplace(0, JobBatchDispatcher::kNoJobLimit);
    dynamic_array<JobFence> hierarchyFences(kMemTempAlloc);
    for (size_t start = 0; start < n;)
    {
        size_t end = std::min(n, start + perGroup);
        // Extends the group to the end of the hierarchy it would otherwise split. With 3 per group
        // and hierarchies A, A, B, B, B, C, the first group grows from 3 to 5 and C starts the
        // next.
        while (end < n && cached[end].first == cached[end - 1].first)
            ++end;
        hierarchyFences.clear();
        // Equal hierarchies are adjacent after the sort, so comparing with the previous entry
        // takes each fence once.
        for (size_t i = start; i < end; ++i)
            if (cached[i].first->fence.HasGroup() && (i == start || cached[i].first != cached[i - 1].first))
                hierarchyFences.push_back(cached[i].first->fence);
        groups.push_back(SkinnedTrackedGroup{&header, ordered.data() + start, static_cast<uint32_t>(end - start)});
        if (dispatcher)
        {
            JobFence dependency;
            dispatcher->ScheduleDependencies(&dependency, hierarchyFences.data(), static_cast<int>(hierarchyFences.size()));
            dispatcher->ScheduleJobDepends(&groupFences[groups.size() - 1], &SkinnedTrackedGroupJob, &groups.back(), dependency);
        }
        else
        {
            for (const JobFence& fence : hierarchyFences)
                SyncFenceNoClear(fence);
            SkinnedTrackedGroupJob(&groups.back());
        }
        start = end;
    }
    // The jobs are started before the main-thread renderers are handled, so both can proceed at
    // the same time.
    if (dispatcher)
        dispatcher->KickJobs();
    for (SkinnedMeshRenderer* renderer : mainThread)
        renderer->ApplyTransformUpdate(header);
    // This wait cannot be left out: the jobs read the local groups and renderer array, and the
    // caller frees the header soon after the return.
    for (size_t g = 0; g < groups.size(); ++g)
        SyncFence(groupFences[g]);
    return total;
}

SkinnedMeshRendererManager* GetSkinnedMeshRendererManagerPtr()
{
    return s_SkinnedMeshRendererManager;
}

void SkinnedMeshRendererBeforeUpdate(RendererScene&, int32_t)
{
    if (s_SkinnedMeshRendererManager != nullptr)
        s_SkinnedMeshRendererManager->UpdateAllSkinnedMeshes();
}

// The transform update's entry points; without the manager (after its class clean-up) every changed renderer is
// refreshed in the job itself.
RendererUpdateJobHeader* SkinnedTransformBeginAll(RendererScene& scene, int)
{
    if (s_SkinnedMeshRendererManager != nullptr)
        return s_SkinnedMeshRendererManager->BeginTransformUpdate(scene);
    // With no list and no bit sets the block is just the header, which is all the managerless path
    // in SkinnedTransformJob uses.
    return AllocateSkinnedTransformJobData(&scene, 0, 0, false);
}

RendererUpdateJobHeader* SkinnedTransformBeginOne(RendererScene& scene, Renderer& renderer, int)
{
    // The cast holds because these hooks are installed for the skinned renderer type, so the
    // renderer passed in must be one.
    if (s_SkinnedMeshRendererManager != nullptr)
        return s_SkinnedMeshRendererManager->BeginSingleTransformUpdate(scene, static_cast<SkinnedMeshRenderer&>(renderer));
    return AllocateSkinnedTransformJobData(&scene, 0, 0, false);
}

void SkinnedTransformJob(RendererUpdateJobHeader* data, uint32_t jobIndex, const TransformAccess* accesses, const uint64_t*,
                         uint32_t count)
{
    // The downcast relies on the data coming from one of the two begin functions above, which both
    // allocate this derived type.
    auto& jobData = *static_cast<SkinnedTransformJobData*>(data);
    if (s_SkinnedMeshRendererManager != nullptr)
    {
        s_SkinnedMeshRendererManager->RunTransformJob(jobData, jobIndex, accesses, count);
        return;
    }
    for (uint32_t i = 0; i < count; ++i)
        if (SkinnedMeshRenderer* renderer = SkinnedManagerRendererAt(accesses[i]))
            renderer->ApplyTransformUpdate(*data);
}

void SkinnedTransformEnd(RendererUpdateJobHeader* data, int)
{
    auto* jobData = static_cast<SkinnedTransformJobData*>(data);
    // Both branches free the block, so the data must not be used after this call.
    if (s_SkinnedMeshRendererManager != nullptr)
        s_SkinnedMeshRendererManager->FinishTransformUpdate(jobData);
    else
        FreeSkinnedTransformJobData(jobData);
}
