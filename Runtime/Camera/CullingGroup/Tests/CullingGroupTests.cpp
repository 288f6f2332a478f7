// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Camera/CullingGroup/CullingGroup.h"

#include <gtest/gtest.h>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Export/NativeRelease/NativeObjectRelease.h"

namespace
{
TEST(CullingGroup, GroupsLeaveTheListWithTheLastEntryTakingTheirPlace)
{
    const size_t before = GetCullingGroups().size();
    CullingGroup* a = KORVA_NEW(CullingGroup, kMemCulling)();
    CullingGroup* b = KORVA_NEW(CullingGroup, kMemCulling)();
    CullingGroup* c = KORVA_NEW(CullingGroup, kMemCulling)();
    ASSERT_EQ(GetCullingGroups().size(), before + 3);
    a->GetBoundingSpheres().push_back(1.0f);

    DisposeCullingGroup(a);
    ASSERT_EQ(GetCullingGroups().size(), before + 2);
    EXPECT_EQ(GetCullingGroups()[before], c);
    EXPECT_EQ(c->GetListIndex(), before);
    EXPECT_EQ(GetCullingGroups()[before + 1], b);

    DisposeCullingGroup(c);
    DisposeCullingGroup(b);
    EXPECT_EQ(GetCullingGroups().size(), before);
}
} // namespace
