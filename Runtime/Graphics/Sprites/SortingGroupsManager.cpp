// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Graphics/Sprites/SortingGroupsManager.h"

#include <cstring>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Modules/PlayerLoopCallbacks.h"
#include "Runtime/Transform/Transform.h"

namespace
{
// Keeps the registered sorting groups in one array, where a group's index is its position, and
// their sort records in a second array at the same positions. Renderers report use through
// MarkRendererGroupUsed, which puts their group on the dirty list. The player loop then calls
// Update, which runs the listed groups' update functions and rewrites the records of top-level
// groups, and CopySortingGroupData hands the records on. The pointer below is the shared instance,
// set by CreateSortingGroupsManager and null again after DestroySortingGroupsManager.
SortingGroupsManager* s_SortingGroupsManager = nullptr;

void SortingGroupsUpdateStep()
{
    if (s_SortingGroupsManager != nullptr)
        s_SortingGroupsManager->Update();
}

Transform* SortingGroupTransformOf(const GameObject& object)
{
    return static_cast<Transform*>(object.FindComponentOfType(TypeOf<Transform>()));
}
} // namespace

uint32_t SortingGroupSortKey(int16_t layer, int16_t order)
{
    // The bias maps -32768..32767 to 0..65535, so a plain unsigned comparison of keys sorts by
    // layer first and then by order. Layer -1 with order 5 gives 0x7FFF8005, which is below
    // 0x80008001 for layer 0 with order 1.
    const uint32_t high = static_cast<uint16_t>(layer + 0x8000);
    const uint32_t low = static_cast<uint16_t>(order + 0x8000);
    return high << 16 | low;
}

uint32_t MakeSortingGroupWord(int16_t layer, int16_t order)
{
    // Going through uint16_t stops a negative layer from sign-extending into the order's half:
    // layer -1 with order 2 gives 0x0002FFFF. Without the bias, and with the halves the other way
    // round, this word is no sort key.
    return static_cast<uint32_t>(static_cast<uint16_t>(order)) << 16 | static_cast<uint16_t>(layer);
}

void SortingGroupsManager::Register(SortingGroupEntry& group)
{
    if (group.index != kSortingGroupNone)
        return;
    // The record array does not grow here; the next Update resizes it to match.
    group.index = static_cast<uint32_t>(m_SortingGroups.size());
    m_SortingGroups.push_back(&group);
}

void SortingGroupsManager::Unregister(SortingGroupEntry& group)
{
    // An unregistered group fails this test, and the pointer comparison stops a stale index from
    // removing some other group.
    if (group.index >= m_SortingGroups.size() || m_SortingGroups[group.index] != &group)
        return;
    m_SortingGroups.erase(m_SortingGroups.begin() + group.index);
    // There can be fewer records than groups if some registered since the last Update. Erasing at
    // the same position keeps the later nested groups, whose records Update does not rewrite,
    // lined up with their data.
    if (group.index < m_SortingGroupData.size())
        m_SortingGroupData.erase(m_SortingGroupData.begin() + group.index);
    for (size_t i = group.index; i < m_SortingGroups.size(); ++i)
        m_SortingGroups[i]->index = static_cast<uint32_t>(i);
    group.dirtyNode.RemoveFromList();
    // Reset last, because the erasures and the renumbering loop above still need the old position.
    group.index = kSortingGroupNone;
}

void SortingGroupsManager::Update()
{
    if (m_SortingGroups.empty())
        return;
    // The list is kept: a group stays dirty until it unlinks itself.
    for (ListNode<SortingGroupEntry>* node = m_DirtyGroups.GetFirst(); node != nullptr;)
    {
        // Taken before the update runs, since the update may unlink its own group.
        ListNode<SortingGroupEntry>* next = m_DirtyGroups.GetNext(node);
        SortingGroupEntry& group = *node->GetOwner();
        if (group.update != nullptr)
            group.update(group);
        node = next;
    }
    m_SortingGroupData.resize_uninitialized(m_SortingGroups.size());
    for (size_t i = 0; i < m_SortingGroups.size(); ++i)
    {
        const SortingGroupEntry& group = *m_SortingGroups[i];
        if (group.parentIndex != kSortingGroupNone)
            continue; // nested: last frame's record stays
        // A group without a game object or transform still gets a record, placed at the world
        // origin, so both arrays keep matching positions.
        const Transform* transform = group.gameObject != nullptr ? SortingGroupTransformOf(*group.gameObject) : nullptr;
        SortingGroupData& record = m_SortingGroupData[i];
        record.center = transform != nullptr ? transform->GetPosition() : Vector3f(0, 0, 0);
        record.extents = Vector3f(1, 1, 1);
        // The int16_t casts restore the signs: 0x0002FFFF unpacks to layer -1 and order 2, giving
        // the key 0x7FFF8002.
        record.sortKey =
            SortingGroupSortKey(static_cast<int16_t>(group.sortingWord & 0xFFFF), static_cast<int16_t>(group.sortingWord >> 16));
    }
}

void SortingGroupsManager::CopySortingGroupData(dynamic_array<SortingGroupData>& out) const
{
    out.resize_uninitialized(m_SortingGroupData.size());
    // memcpy needs valid pointers even for zero bytes, hence the empty check.
    if (!m_SortingGroupData.empty())
        std::memcpy(out.data(), m_SortingGroupData.data(), sizeof(SortingGroupData) * m_SortingGroupData.size());
}

void SortingGroupsManager::MarkUsed(SortingGroupEntry& group)
{
    group.usedThisFrame = 1;
    // The group itself is listed, not its top-level group, and this happens only while the
    // top-level one is registered. The check on the list's head lets a run of renderers from one
    // group skip the relinking.
    if (group.topLevel != nullptr && group.topLevel->index != kSortingGroupNone && m_DirtyGroups.GetFirst() != &group.dirtyNode)
        m_DirtyGroups.PushFront(group.dirtyNode);
}

void SortingGroupsManager::MarkRendererGroupUsed(Renderer& renderer)
{
    const uint32_t id = renderer.GetSortingGroupID();
    if (id == kSortingGroupNone)
    {
        // The group found is not stored in the renderer here, so a renderer without an ID repeats
        // this walk on each call.
        SortingGroupEntry* group = FindSortingGroupInParents(renderer);
        if (group == nullptr)
        {
            ClearSortingGroupIDs(renderer);
            return;
        }
        MarkUsed(*group);
        return;
    }
    if (id >= m_SortingGroups.size())
        return;
    MarkUsed(*m_SortingGroups[id]);
}

SortingGroupEntry* SortingGroupsManager::FindGroupOn(const GameObject& object) const
{
    // A linear search, which FindSortingGroupInParents repeats for each ancestor level.
    for (SortingGroupEntry* group : m_SortingGroups)
        if (group->gameObject == &object)
            return group;
    return nullptr;
}

SortingGroupEntry* SortingGroupsManager::FindSortingGroupInParents(Renderer& renderer) const
{
    const GameObject* object = renderer.GetGameObjectPtr();
    while (object != nullptr)
    {
        const Transform* transform = SortingGroupTransformOf(*object);
        SortingGroupEntry* group = FindGroupOn(*object);
        // A disabled or inactive group does not end the search: its renderers fall through to the
        // next usable group above.
        if (group != nullptr && group->enabled && group->addedToManagers && group->index != kSortingGroupNone)
            return group;
        const Transform* parent = transform != nullptr ? transform->GetParent() : nullptr;
        object = parent != nullptr ? parent->GetGameObjectPtr() : nullptr;
    }
    return nullptr;
}

void SortingGroupsManager::ClearSortingGroupIDs(Renderer& renderer)
{
    // Renderers keep one sorting-group slot.
    renderer.SetSortingGroupID(kSortingGroupNone);
}

SortingGroupEntry* SortingGroupsManager::GetFirstDirtyGroup() const
{
    ListNode<SortingGroupEntry>* first = m_DirtyGroups.GetFirst();
    return first != nullptr ? first->GetOwner() : nullptr;
}

SortingGroupsManager* GetSortingGroupsManagerPtr()
{
    return s_SortingGroupsManager;
}

void CreateSortingGroupsManager()
{
    // A second call keeps the existing manager, and with it the registered groups and their
    // indices.
    if (s_SortingGroupsManager != nullptr)
        return;
    s_SortingGroupsManager = KORVA_NEW(SortingGroupsManager, kMemRenderer)();
    PlayerLoopCallbacks::Get().stepFunctions[kPostLateUpdateSortingGroupsUpdate] = &SortingGroupsUpdateStep;
}

void DestroySortingGroupsManager()
{
    // The step is removed before the deletion so that the player loop holds no way into a dying
    // manager.
    PlayerLoopCallbacks::Get().stepFunctions[kPostLateUpdateSortingGroupsUpdate] = nullptr;
    KORVA_DELETE(s_SortingGroupsManager, kMemRenderer);
    s_SortingGroupsManager = nullptr;
}
