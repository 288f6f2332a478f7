// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Camera/CullingGroup/CullingGroup.h"

#include <gtest/gtest.h>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Export/NativeRelease/NativeObjectRelease.h"

namespace
{
// Checks the global culling group list and its swap-with-last removal: groups join on
// SetActive(true), leave on disposal or SetActive(false), and a group's stored index must follow
// when another group's removal moves it. Both tests count positions from the list's starting size
// and dispose of their own groups, so the list ends at its old length.
TEST(CullingGroup, GroupsLeaveTheListWithTheLastEntryTakingTheirPlace)
{
    // Positions are relative to this size, so groups that are already listed do not disturb the
    // checks.
    const size_t before = GetCullingGroups().size();
    CullingGroup* a = KORVA_NEW(CullingGroup, kMemCulling)();
    CullingGroup* b = KORVA_NEW(CullingGroup, kMemCulling)();
    CullingGroup* c = KORVA_NEW(CullingGroup, kMemCulling)();
    for (CullingGroup* group : {a, b, c})
        group->SetActive(true);
    ASSERT_EQ(GetCullingGroups().size(), before + 3);
    a->GetBoundingSpheres().push_back(1.0f);

    DisposeCullingGroup(a);
    ASSERT_EQ(GetCullingGroups().size(), before + 2);
    // From position before on, the list went from a, b, c to c, b: the last group fills the gap
    // and b stays put.
    EXPECT_EQ(GetCullingGroups()[before], c);
    EXPECT_EQ(c->GetListIndex(), before);
    EXPECT_EQ(GetCullingGroups()[before + 1], b);

    DisposeCullingGroup(c);
    DisposeCullingGroup(b);
    EXPECT_EQ(GetCullingGroups().size(), before);
}

// A new group is inactive; activating or deactivating twice changes nothing, and a deactivated group's place goes
// to the last one; activating again appends it.
TEST(CullingGroup, SetActiveJoinsAndLeavesTheListOnce)
{
    const size_t before = GetCullingGroups().size();
    CullingGroup* a = KORVA_NEW(CullingGroup, kMemCulling)();
    CullingGroup* b = KORVA_NEW(CullingGroup, kMemCulling)();
    EXPECT_FALSE(a->IsActive());
    EXPECT_EQ(a->GetListIndex(), CullingGroup::kInactive);
    EXPECT_EQ(GetCullingGroups().size(), before);
    // The second round must be a no-op, otherwise the list would grow by 4 instead of 2.
    for (int twice = 0; twice < 2; ++twice)
    {
        a->SetActive(true);
        b->SetActive(true);
    }
    ASSERT_EQ(GetCullingGroups().size(), before + 2);
    EXPECT_EQ(a->GetListIndex(), before);
    a->SetActive(false);
    a->SetActive(false);
    ASSERT_EQ(GetCullingGroups().size(), before + 1);
    EXPECT_EQ(GetCullingGroups()[before], b);
    EXPECT_EQ(b->GetListIndex(), before);
    EXPECT_FALSE(a->IsActive());
    a->SetActive(true);
    EXPECT_EQ(GetCullingGroups()[before + 1], a);
    EXPECT_EQ(a->GetListIndex(), before + 1);

    // b sits ahead of a here, so disposing of it moves a from before + 1 to before.
    DisposeCullingGroup(b);
    EXPECT_EQ(GetCullingGroups()[before], a);
    EXPECT_EQ(a->GetListIndex(), before);
    DisposeCullingGroup(a);
    EXPECT_EQ(GetCullingGroups().size(), before);
}
} // namespace
