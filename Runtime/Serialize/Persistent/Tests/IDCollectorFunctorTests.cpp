// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Serialize/Persistent/IDCollectorFunctor.h"

#include <gtest/gtest.h>

#include "Runtime/Serialize/Persistent/Tests/SerializeTestWorld.h"

namespace
{
// The fixture remembers objects by instance ID, not by pointer, so a test can also hand over an
// object it did not create itself, such as one loaded during the walk. TearDown looks each ID up
// again and deletes what it finds.
class IDCollectorFunctorTest : public testing::Test
{
protected:
    TestLinkedObject* Make()
    {
        TestLinkedObject* object = CreateLinkedObject();
        m_Objects.push_back(object->GetInstanceID());
        return object;
    }
    void TearDown() override
    {
        // An object that a test deletes itself must not be in this list, or it would be looked up
        // again here.
        for (InstanceID id : m_Objects)
            DeleteObjectInstance(FindObjectInInstanceIDMap(id));
    }
    std::vector<InstanceID> m_Objects;
};
} // namespace

TEST_F(IDCollectorFunctorTest, HierarchyFromItsRootCollectsEveryDescendantButNotTheRootsParent)
{
    TestLinkedObject* parent = Make();
    TestLinkedObject* root = Make();
    TestLinkedObject* childA = Make();
    TestLinkedObject* childB = Make();
    TestLinkedObject* grandChild = Make();
    TestLinkedObject* linked = Make();
    parent->m_Children = {root};
    // This weak link is the only path from root to parent, so parent turning up in the result
    // would mean that weak links are followed.
    root->m_Weak = parent;
    root->m_Children = {childA, childB};
    childA->m_Weak = root;
    childA->m_Children = {grandChild};
    childB->m_Weak = root;
    grandChild->m_Weak = childA;
    // The linked object is in no child list; it is collected through this strong link alone.
    grandChild->m_Strong = linked;

    std::set<InstanceID> ids;
    CollectReferencedIDs(root, ids);

    const std::set<InstanceID> expected = {root->GetInstanceID(), childA->GetInstanceID(), childB->GetInstanceID(),
                                           grandChild->GetInstanceID(), linked->GetInstanceID()};
    EXPECT_EQ(ids, expected);
    // Each collected object is walked once, with flags 0; the parent is never walked.
    for (TestLinkedObject* object : {root, childA, childB, grandChild, linked})
    {
        EXPECT_EQ(object->m_RemapVisits, 1);
        EXPECT_EQ(object->m_LastRemapFlags, kNoTransferFlags);
    }
    EXPECT_EQ(parent->m_RemapVisits, 0);
}

TEST_F(IDCollectorFunctorTest, CyclesAndSelfReferencesAreWalkedOnce)
{
    TestLinkedObject* self = Make();
    // The object is met again while its own walk is under way, so the walk has to recognise IDs it
    // has already collected.
    self->m_Strong = self;
    std::set<InstanceID> ids;
    CollectReferencedIDs(self, ids);
    EXPECT_EQ(ids, std::set<InstanceID>{self->GetInstanceID()});
    EXPECT_EQ(self->m_RemapVisits, 1);

    TestLinkedObject* a = Make();
    TestLinkedObject* b = Make();
    a->m_Strong = b;
    // Here a is met three times: as the starting object and twice in b's list. It must still be
    // walked once.
    b->m_Children = {a, a};
    // The set still holds the ID of self, which would spoil the exact comparison below.
    ids.clear();
    CollectReferencedIDs(a, ids);
    EXPECT_EQ(ids, (std::set<InstanceID>{a->GetInstanceID(), b->GetInstanceID()}));
    EXPECT_EQ(a->m_RemapVisits, 1);
    EXPECT_EQ(b->m_RemapVisits, 1);
}

TEST_F(IDCollectorFunctorTest, NullAndMissingReferencesCollectNothing)
{
    TestLinkedObject* root = Make();
    // Created without Make because it is deleted within the test, so TearDown must not see its ID.
    TestLinkedObject* destroyed = CreateLinkedObject();
    root->m_Children = {PPtr<Object>(), destroyed};
    DeleteObjectInstance(destroyed);

    std::set<InstanceID> ids;
    CollectReferencedIDs(root, ids);
    EXPECT_EQ(ids, std::set<InstanceID>{root->GetInstanceID()});
    // A null root adds nothing and leaves the root ID from the previous call in the set.
    CollectReferencedIDs(nullptr, ids);
    EXPECT_EQ(ids.size(), 1u);

    IDCollectorFunctor collector(ids);
    EXPECT_EQ(collector.GenerateInstanceID(kInstanceIDNone, kStrongReferenceMetaFlag), kInstanceIDNone);
    EXPECT_EQ(ids.size(), 1u);
}

TEST_F(IDCollectorFunctorTest, FollowsOnlyReferencesCarryingTheStrongFlagAndLoadsWhatItFollows)
{
    TestObjectFileStore store;
    // Both IDs can be loaded, so 602 missing from loadedIDs shows that the weak link was not
    // followed, not that its object was unavailable.
    store.fileObjectIDs = {600, 602};
    TestLinkedObject* root = Make();
    root->m_Strong = PPtr<Object>(600);
    root->m_Weak = PPtr<Object>(602);

    std::set<InstanceID> ids;
    IDCollectorFunctor collector(ids);
    // A reference without the flag is answered unchanged and not followed.
    EXPECT_EQ(collector.GenerateInstanceID(root->GetInstanceID(), kHiddenMetaFlag), root->GetInstanceID());
    EXPECT_TRUE(ids.empty());

    // The same ID with the strong flag is followed: root is collected, then its m_Strong leads to
    // 600, which is loaded so that it can be walked too.
    EXPECT_EQ(collector.GenerateInstanceID(root->GetInstanceID(), kStrongReferenceMetaFlag), root->GetInstanceID());
    EXPECT_EQ(ids, (std::set<InstanceID>{root->GetInstanceID(), 600}));
    EXPECT_EQ(store.loadedIDs, std::vector<InstanceID>{600});
    // Object 600 exists only since the walk loaded it, so it is registered now for TearDown to
    // delete.
    m_Objects.push_back(600);
    // The walk never rewrites references.
    EXPECT_EQ(root->m_Strong.GetInstanceID(), 600);
    EXPECT_EQ(root->m_Weak.GetInstanceID(), 602);
}
