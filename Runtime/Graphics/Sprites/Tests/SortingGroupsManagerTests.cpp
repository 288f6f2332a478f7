// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// SortingGroupsManager: sort keys from layer and order, top-level records rebuilt each frame while nested ones
// keep theirs, the dirty list's front, and renderers finding their group in their parents.
#include "Runtime/Graphics/Sprites/SortingGroupsManager.h"

#include <gtest/gtest.h>

#include <vector>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectDestruction.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectUtility.h"
#include "Runtime/Modules/PlayerLoopCallbacks.h"
#include "Runtime/Transform/Transform.h"

namespace
{
// The lookup result is dereferenced unchecked, so the object must own a Transform; every object
// that Make returns was created with one.
Transform& SortingTestTransform(GameObject& object)
{
    return *static_cast<Transform*>(object.FindComponentOfType(TypeOf<Transform>()));
}

// File-wide because the update callback is a plain function that receives only the entry and so
// cannot reach the fixture. SetUp zeroes it, otherwise a count would carry over from one test to
// the next.
int s_SortingTestUpdates = 0;
void CountSortingGroupUpdate(SortingGroupEntry&)
{
    ++s_SortingTestUpdates;
}

struct SortingGroupsManagerTest : testing::Test
{
    void SetUp() override { s_SortingTestUpdates = 0; }
    void TearDown() override
    {
        // Newest first. Make needs the parent to exist before the child, so walking backwards
        // destroys each child before its parent and no pointer still waiting in the list belongs
        // to an object below one already destroyed.
        for (auto it = objects.rbegin(); it != objects.rend(); ++it)
            DestroyObjectWithRules(*it, true);
    }
    GameObject& Make(const char* name, GameObject* parent = nullptr)
    {
        objects.push_back(CreateGameObjectWithComponents(core::string(name), "Transform", nullptr));
        if (parent != nullptr)
            SortingTestTransform(*objects.back()).SetParent(&SortingTestTransform(*parent), false);
        return *objects.back();
    }
    // Pointing topLevel at the entry itself is what makes it a top-level group; a test that wants
    // nesting redirects it afterwards. The manager works on the caller's entry, not on a copy:
    // GetFirstDirtyGroup returns its address and later edits of its fields count in the next
    // Update.
    void Group(SortingGroupEntry& group, GameObject& object, int16_t layer, int16_t order)
    {
        group.gameObject = &object;
        group.sortingWord = MakeSortingGroupWord(layer, order);
        group.topLevel = &group;
        group.update = &CountSortingGroupUpdate;
        manager.Register(group);
    }
    Renderer& AddRenderer(GameObject& object)
    {
        core::string error;
        Component* added = AddComponentByName(object, "MeshRenderer", &error);
        // EXPECT rather than ASSERT, because the fatal macros return void and cannot be used in a
        // function that returns a value.
        EXPECT_NE(added, nullptr) << error.c_str();
        return *static_cast<Renderer*>(added);
    }
    SortingGroupsManager manager;
    std::vector<GameObject*> objects;
};
} // namespace

TEST_F(SortingGroupsManagerTest, SortKeysBiasLayerAndOrderIntoTheHighAndLowHalves)
{
    EXPECT_EQ(SortingGroupSortKey(0, 0), 0x80008000u);
    // Each half is the signed value plus 0x8000: layer 1 gives 0x8001 and order -1 gives 0x7FFF.
    // Comparing keys as unsigned numbers therefore sorts by layer first and by order within a
    // layer, negatives before zero.
    EXPECT_EQ(SortingGroupSortKey(1, -1), 0x80017FFFu);
    EXPECT_EQ(SortingGroupSortKey(-32768, 32767), 0x0000FFFFu);
}

TEST_F(SortingGroupsManagerTest, WithoutGroupsTheUpdateDoesNothingAndNoRecordIsCopied)
{
    manager.Update();
    dynamic_array<SortingGroupData> copied(kMemTempAlloc);
    // Starts with three elements so that an empty result proves the copy resizes the array down.
    copied.resize_uninitialized(3);
    manager.CopySortingGroupData(copied);
    EXPECT_TRUE(copied.empty());
}

TEST_F(SortingGroupsManagerTest, TopLevelRecordsAreRebuiltEachFrameAndNestedOnesKeepLastFrames)
{
    GameObject& outer = Make("Outer");
    GameObject& inner = Make("Inner", &outer);
    SortingTestTransform(outer).SetPosition(Vector3f(1, 2, 3));
    SortingGroupEntry top, nested;
    Group(top, outer, 1, -1);
    Group(nested, inner, 0, 0);
    manager.Update(); // the nested group still counts as top-level: it gets a record
    // Nested only from here on, after one frame has already written a record for it. The second
    // Update has to skip that record because topLevel no longer points at the entry itself.
    nested.parentIndex = top.index;
    nested.topLevel = &top;
    // Both words change, so a rebuilt key can be told from a kept one: the outer group goes from
    // (1, -1) to (0, 0), the nested one from (0, 0) to (5, 5). The two expected keys are equal,
    // one being new and the other old.
    nested.sortingWord = MakeSortingGroupWord(5, 5);
    top.sortingWord = MakeSortingGroupWord(0, 0);
    // The inner object is a child and moves along, so a rebuilt nested record would show (4, 5, 6)
    // as well.
    SortingTestTransform(outer).SetPosition(Vector3f(4, 5, 6));
    manager.Update();
    dynamic_array<SortingGroupData> records(kMemTempAlloc);
    manager.CopySortingGroupData(records);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].sortKey, 0x80008000u);
    EXPECT_EQ(records[0].center, Vector3f(4, 5, 6));
    EXPECT_EQ(records[0].extents, Vector3f(1, 1, 1));
    EXPECT_EQ(records[1].sortKey, 0x80008000u) << "nested: last frame's key (0, 0), not (5, 5)";
    EXPECT_EQ(records[1].center, Vector3f(1, 2, 3)) << "nested: last frame's position";
}

TEST_F(SortingGroupsManagerTest, ARendererMarksTheGroupInItsParentsAndItsUpdateRunsEachFrame)
{
    GameObject& outer = Make("Outer");
    GameObject& child = Make("Child", &outer);
    GameObject& loner = Make("Loner");
    SortingGroupEntry first, second;
    // Registered first but on an object outside the child's parents, so finding the second group
    // shows that the hierarchy decides and not the order of registration.
    Group(first, Make("Other"), 0, 0);
    Group(second, outer, 0, 0);
    Renderer& inside = AddRenderer(child);
    ASSERT_EQ(manager.FindSortingGroupInParents(inside), &second);

    manager.MarkRendererGroupUsed(inside);
    EXPECT_EQ(second.usedThisFrame, 1);
    EXPECT_EQ(manager.GetFirstDirtyGroup(), &second);
    manager.MarkRendererGroupUsed(inside); // already first: unchanged
    EXPECT_EQ(manager.GetFirstDirtyGroup(), &second);
    manager.Update();
    manager.Update();
    // Two frames with one marked group give two calls. The first group has the same callback but
    // was never marked, so it adds none.
    EXPECT_EQ(s_SortingTestUpdates, 2) << "the dirty list is kept between frames";

    // By ID: a valid one marks that group, one equal to the group count changes nothing.
    inside.SetSortingGroupID(first.index);
    // The ID now names a group that is not among the renderer's parents, which shows that a valid
    // ID is used ahead of the parent search.
    manager.MarkRendererGroupUsed(inside);
    EXPECT_EQ(manager.GetFirstDirtyGroup(), &first);
    // Two groups are registered, so 2 is the first index out of range.
    inside.SetSortingGroupID(2);
    // Still 1 from the earlier marking; cleared so that the check below can tell whether the group
    // was marked again.
    second.usedThisFrame = 0;
    manager.MarkRendererGroupUsed(inside);
    EXPECT_EQ(manager.GetFirstDirtyGroup(), &first);
    EXPECT_EQ(second.usedThisFrame, 0);

    // A disabled group is skipped; without any group the renderer's ID is cleared.
    second.enabled = false;
    EXPECT_EQ(manager.FindSortingGroupInParents(inside), nullptr);
    Renderer& outside = AddRenderer(loner);
    manager.MarkRendererGroupUsed(outside);
    EXPECT_EQ(outside.GetSortingGroupID(), kSortingGroupNone);
    // Any value other than kSortingGroupNone would do; the ID was cleared just above, so it must
    // be set again for the next clearing to show.
    outside.SetSortingGroupID(7);
    SortingGroupsManager::ClearSortingGroupIDs(outside);
    EXPECT_EQ(outside.GetSortingGroupID(), kSortingGroupNone);
    // Both groups have been marked by now, so the list is empty only if unregistering takes an
    // entry off it.
    manager.Unregister(first);
    manager.Unregister(second);
    EXPECT_EQ(manager.GetFirstDirtyGroup(), nullptr);
}

TEST_F(SortingGroupsManagerTest, TheSpriteClassesInstallTheManagerAndItsFrameStep)
{
    // The fixture's own manager plays no part here: both checks read process-wide state that has
    // to be in place before the test starts.
    ASSERT_NE(GetSortingGroupsManagerPtr(), nullptr);
    EXPECT_NE(PlayerLoopCallbacks::Get().stepFunctions[kPostLateUpdateSortingGroupsUpdate], nullptr);
}
