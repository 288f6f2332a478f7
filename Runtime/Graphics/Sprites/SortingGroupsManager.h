// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// SortingGroupsManager: the registry of sorting groups (a whole sub-hierarchy of renderers sorting as one unit).
// Each frame's "PostLateUpdate/SortingGroupsUpdate" step runs the groups renderers touched and rebuilds one sort
// record per top-level group; renderers find their group through it. One process-wide instance, created when the
// sprite classes initialise and destroyed at their clean-up; main thread.
#pragma once

#include <cstdint>

#include "Runtime/BaseClasses/ListNode.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/DynamicArray.h"

class GameObject;
class Renderer;

/// What the manager reads and writes of one sorting group. The group component owns it and registers it.
struct SortingGroupEntry
{
    SortingGroupEntry() : dirtyNode(this) {}
    GameObject* gameObject = nullptr;
    bool enabled = true;         // the group behaviour's enabled state
    bool addedToManagers = true; // the group behaviour is active in the scene
    uint8_t usedThisFrame = 0;
    uint32_t sortingWord = 0;                     // sorting layer value (i16, low half), sorting order (i16, high half)
    uint32_t parentIndex = 0xFFFFF;               // the enclosing group's index; 0xFFFFF: top-level
    uint32_t index = 0xFFFFF;                     // position in the manager; 0xFFFFF: not registered
    ListNode<SortingGroupEntry> dirtyNode;        // in the manager's dirty list while a renderer touched it
    SortingGroupEntry* topLevel = nullptr;        // the outermost group it belongs to (itself when top-level)
    void (*update)(SortingGroupEntry&) = nullptr; // the group's update operation, run by the frame's step
};

/// One record per top-level group, copied byte for byte into the frame's render scene.
struct SortingGroupData
{
    Vector3f center;  // the world position of the group's transform
    Vector3f extents; // always (1, 1, 1)
    uint32_t sortKey;
};

/// The layer (high half) and order (low half), each biased from signed to unsigned 16 bits.
uint32_t SortingGroupSortKey(int16_t layer, int16_t order);
/// The sorting word's layer (low half) and order (high half).
uint32_t MakeSortingGroupWord(int16_t layer, int16_t order);

class SortingGroupsManager
{
public:
    /// Appends the group and gives it its index; a registered group is left as it is.
    void Register(SortingGroupEntry& group);
    /// Removes the group (later groups move down one index) and unlinks it from the dirty list.
    void Unregister(SortingGroupEntry& group);
    int GetGroupCount() const { return static_cast<int>(m_SortingGroups.size()); }

    /// The frame's step: the touched groups' updates, then a record for each top-level group; nested groups keep
    /// last frame's record.
    void Update();
    /// `out` becomes a copy of the records.
    void CopySortingGroupData(dynamic_array<SortingGroupData>& out) const;
    /// Marks the renderer's group used this frame and moves it to the front of the dirty list; a renderer
    /// without a group gets its group IDs cleared; an ID beyond the groups changes nothing.
    void MarkRendererGroupUsed(Renderer& renderer);
    /// The nearest enabled, registered group on the renderer's game object or its ancestors; null without one.
    SortingGroupEntry* FindSortingGroupInParents(Renderer& renderer) const;
    /// Every sorting-group slot of the renderer back to "none".
    static void ClearSortingGroupIDs(Renderer& renderer);
    /// The first group in the dirty list, or null.
    SortingGroupEntry* GetFirstDirtyGroup() const;

private:
    SortingGroupEntry* FindGroupOn(const GameObject& object) const;
    void MarkUsed(SortingGroupEntry& group);

    dynamic_array<SortingGroupEntry*> m_SortingGroups;
    dynamic_array<SortingGroupData> m_SortingGroupData;
    List<SortingGroupEntry> m_DirtyGroups;
};

/// Null outside the sprite classes' lifetime.
SortingGroupsManager* GetSortingGroupsManagerPtr();
/// Creates the manager and installs its player-loop step; the clean-up removes both. Main thread.
void CreateSortingGroupsManager();
void DestroySortingGroupsManager();
