// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Serialize/Persistent/GenericSlowGarbageCollector.h"

#include <gtest/gtest.h>

#include "Runtime/Serialize/Persistent/Tests/SerializeTestWorld.h"

namespace
{
// root -> a (weak) -> b (child); c -> d; e untracked but referenced by root.
class GenericSlowGarbageCollectorTest : public testing::Test
{
protected:
    // The five m_Objects entries are root, a, b, c and d in that order. Root reaches a through its
    // weak link and b through a's child list, while c and d hang only off the untracked object.
    void SetUp() override
    {
        for (TestLinkedObject*& object : m_Objects)
            object = CreateLinkedObject();
        m_Untracked = CreateLinkedObject();
        Root()->m_Weak = Tracked(0);
        // The list mixes a null reference with an object the collector was never given, so the
        // traversal has to step over both.
        Root()->m_Children = {PPtr<Object>(), m_Untracked};
        Tracked(0)->m_Children = {Tracked(1)};
        Tracked(1)->m_Strong = Root(); // back to a root: not revisited
        Tracked(2)->m_Strong = Tracked(3);
        m_Untracked->m_Strong = Tracked(2); // untracked objects are never visited
    }
    void TearDown() override
    {
        for (TestLinkedObject* object : m_Objects)
            DeleteObjectInstance(object);
        DeleteObjectInstance(m_Untracked);
    }
    TestLinkedObject* Root() { return m_Objects[0]; }
    // Slot 0 is the root, so the index is shifted by one: Tracked(3) is m_Objects[4], the last
    // valid one.
    TestLinkedObject* Tracked(int index) { return m_Objects[index + 1]; }

    void Track(GenericSlowGarbageCollector& collector)
    {
        // Entries are added in array order, which lets the tests use one index for both m_Objects
        // and the collector's entries. Only i == 0 is passed as a root.
        for (size_t i = 0; i < std::size(m_Objects); ++i)
            collector.AddObject(m_Objects[i], i == 0);
        // Built after the last AddObject and before either test marks an ID or traverses.
        collector.CreateObjectMapping();
    }

    TestLinkedObject* m_Objects[5] = {};
    TestLinkedObject* m_Untracked = nullptr;
};
} // namespace

TEST_F(GenericSlowGarbageCollectorTest, MarksWhatTheRootsReachWhateverTheMetaFlags)
{
    GenericSlowGarbageCollector collector(kMemTempAlloc);
    Track(collector);
    collector.Traverse();

    // Root, a and b are reached. Only the untracked object refers to c, and only c refers to d, so
    // those two stay unmarked.
    const bool expectedMarks[] = {true, true, true, false, false};
    ASSERT_EQ(collector.GetEntryCount(), std::size(expectedMarks));
    for (size_t i = 0; i < std::size(expectedMarks); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(collector.IsMarked(i), expectedMarks[i]);
        EXPECT_EQ(collector.GetEntry(i).object, m_Objects[i]);
        // Reached objects are visited exactly once, under the collection's remap flags.
        EXPECT_EQ(m_Objects[i]->m_RemapVisits, expectedMarks[i] ? 1 : 0);
        if (expectedMarks[i])
        {
            EXPECT_EQ(m_Objects[i]->m_LastRemapFlags, kTransferUnusedAssetCollection | kTransferTypeComparison);
        }
    }
    // The bits field of an entry holds the root flag together with the runtime type index, so each
    // is masked out before comparing.
    EXPECT_NE(collector.GetEntry(0).bits & GenericSlowGarbageCollector::kRootBit, 0u);
    EXPECT_EQ(collector.GetEntry(1).bits & GenericSlowGarbageCollector::kRootBit, 0u);
    EXPECT_EQ(collector.GetEntry(1).bits & GenericSlowGarbageCollector::kTypeIndexMask, m_Objects[1]->GetRuntimeTypeIndex());
    EXPECT_EQ(m_Untracked->m_RemapVisits, 0);
    // The walk never rewrites references.
    EXPECT_EQ(Root()->m_Weak.GetInstanceID(), Tracked(0)->GetInstanceID());
}

TEST_F(GenericSlowGarbageCollectorTest, ExtraRootMarkedBeforeTheTraversalKeepsWhatItReaches)
{
    GenericSlowGarbageCollector collector(kMemTempAlloc);
    Track(collector);
    // Marking c by ID makes it a second starting point. Its strong link then brings in d, so all
    // five objects end up marked.
    collector.MarkInstanceID(Tracked(2)->GetInstanceID());
    // Null and untracked IDs are ignored.
    EXPECT_EQ(collector.GenerateInstanceID(kInstanceIDNone, kNoMetaFlags), kInstanceIDNone);
    // The ID comes back unchanged and the object stays unvisited, as the last check of this test
    // confirms.
    EXPECT_EQ(collector.GenerateInstanceID(m_Untracked->GetInstanceID(), kNoMetaFlags), m_Untracked->GetInstanceID());
    collector.Traverse();

    for (size_t i = 0; i < std::size(m_Objects); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_TRUE(collector.IsMarked(i));
        EXPECT_EQ(m_Objects[i]->m_RemapVisits, 1);
    }
    EXPECT_EQ(m_Untracked->m_RemapVisits, 0);
}
