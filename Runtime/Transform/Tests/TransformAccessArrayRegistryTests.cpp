// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Transform/TransformAccessArrayRegistry.h"

#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/Misc/GameObjectUtility/GameObjectDestruction.h"
#include "Runtime/Transform/Tests/TransformTestWorld.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"

namespace
{
// Checks that the elements of a TransformAccessArray keep pointing at the right hierarchy node
// while their transforms change storage or are destroyed. The registry counts entries by instance
// ID and has two systems in the hierarchy change dispatch, one for changes and one for
// destruction. Through them the elements are rewritten in place and needsRefresh is raised, with
// no call on the array by the test.
class TransformAccessArrayRegistryTest : public TransformTest
{
};

bool IsRegistered(const char* name)
{
    TransformHierarchyChangeDispatch& dispatch = GetTransformHierarchyChangeDispatch();
    for (int32_t system = 0; system < TransformHierarchyChangeDispatch::kMaxSystems; ++system)
        if (std::strcmp(dispatch.GetSystemName(system), name) == 0)
            return true;
    return false;
}
} // namespace

TEST_F(TransformAccessArrayRegistryTest, ElementsFollowTheirTransformsAcrossStoragesAndClearWhenDestroyed)
{
    EXPECT_TRUE(IsRegistered("kTransformAccessArrayChangeHandle"));
    EXPECT_TRUE(IsRegistered("kTransformAccessArrayDestroyHandle"));

    Transform* a = MakeTransform("A");
    Transform* b = MakeTransform("B", a);
    Transform* c = MakeTransform("C");
    TransformAccessArray array;
    // The slots must exist before elements are added, since adding takes an index.
    array.accesses.resize_initialized(2, TransformAccess{nullptr, 0});
    AddTransformAccessArrayElement(array, 0, *b);
    AddTransformAccessArrayElement(array, 1, *c);
    EXPECT_EQ(array.accesses[0], b->GetTransformAccess());
    EXPECT_EQ(CountTransformAccessArrayEntries(b->GetInstanceID()), 1u);

    // B moves into C's storage.
    b->SetParent(c, false);
    EXPECT_TRUE(array.needsRefresh);
    EXPECT_EQ(array.accesses[0], b->GetTransformAccess());
    EXPECT_EQ(array.accesses[0].hierarchy, c->GetTransformAccess().hierarchy);

    // C's tree is destroyed: both elements are emptied and leave the registry.
    array.needsRefresh = false;
    // The IDs are read now because the transforms cannot be asked once they are destroyed.
    const InstanceID bID = b->GetInstanceID();
    const InstanceID cID = c->GetInstanceID();
    DestroyObjectWithRules(c->GetGameObjectPtr(), false);
    EXPECT_TRUE(array.needsRefresh);
    EXPECT_EQ(array.accesses[0], (TransformAccess{nullptr, 0}));
    EXPECT_EQ(array.accesses[1], (TransformAccess{nullptr, 0}));
    EXPECT_EQ(CountTransformAccessArrayEntries(bID), 0u);
    EXPECT_EQ(CountTransformAccessArrayEntries(cID), 0u);

    TransformAccessArray other;
    other.accesses.resize_initialized(1, TransformAccess{nullptr, 0});
    AddTransformAccessArrayElement(other, 0, *a);
    // Removes the array's entries while it is still alive; the registry writes into arrays it
    // knows, so an entry must not outlive its array.
    RemoveTransformAccessArray(other);
    EXPECT_EQ(CountTransformAccessArrayEntries(a->GetInstanceID()), 0u);
}
