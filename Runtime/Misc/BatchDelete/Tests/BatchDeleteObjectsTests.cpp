// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Misc/BatchDelete/BatchDeleteObjects.h"

#include <gtest/gtest.h>

#include <vector>

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Misc/GameObjectUtility/Tests/GameObjectUtilityTestWorld.h"

namespace
{
// Sends batches of probe objects through BatchDelete and counts their destructor runs, in total
// and off the main thread, which tells where an object died. Tests that need the delete thread
// start it themselves and stop it before reading the counters, because stopping waits until the
// submitted batches are finished. The fixture clears the counters before a test and stops the
// thread after it, so neither carries over into the next test.
class BatchDeleteObjectsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        TestDeletionProbe::s_Destroyed = 0;
        TestDeletionProbe::s_DestroyedOffMainThread = 0;
    }
    void TearDown() override { StopBatchDeleteThread(); }

    static TestDeletionProbe* MakeProbe()
    {
        return static_cast<TestDeletionProbe*>(Object::CreateByType(TypeOf<TestDeletionProbe>(), TypeOf<TestDeletionProbe>(), 0,
                                                                    kMemBaseObject, kCreateObjectDefault));
    }
    static std::vector<InstanceID> MakeProbes(int count)
    {
        std::vector<InstanceID> ids;
        for (int i = 0; i < count; ++i)
            ids.push_back(MakeProbe()->GetInstanceID());
        return ids;
    }
};
} // namespace

TEST_F(BatchDeleteObjectsTest, BeginCapsABatchAt256Slots)
{
    BatchDelete batch = BatchDelete::Begin(600);
    EXPECT_EQ(batch.reservedCount, 256u);
    EXPECT_EQ(batch.objectCount, 0u);
    // The commit is needed although no slot was filled: Begin took the writer lock and Commit
    // releases it. Without it the next Begin would wait.
    BatchDelete::Commit(batch);

    // A count of 0 returns before the lock is taken, and the matching Commit returns at once.
    BatchDelete empty = BatchDelete::Begin(0);
    EXPECT_EQ(empty.reservedCount, 0u);
    BatchDelete::Commit(empty);
}

TEST_F(BatchDeleteObjectsTest, CommittedObjectsLeaveTheRegistryAtOnceAndDieOnTheDeleteThread)
{
    StartBatchDeleteThread();
    TestDeletionProbe* first = MakeProbe();
    TestDeletionProbe* second = MakeProbe();
    const InstanceID firstID = first->GetInstanceID();
    const InstanceID secondID = second->GetInstanceID();

    BatchDelete batch = BatchDelete::Begin(3);
    batch.objects[batch.objectCount++] = first;
    batch.objects[batch.objectCount++] = second;
    BatchDelete::Commit(batch); // the third slot stays empty and is skipped

    // Checked while the delete thread may still be working: Commit unregisters on the calling
    // thread, so the lookup fails whether or not the destructor has run.
    EXPECT_EQ(FindObjectInInstanceIDMap(firstID), nullptr);
    EXPECT_EQ(FindObjectInInstanceIDMap(secondID), nullptr);
    StopBatchDeleteThread();
    EXPECT_EQ(TestDeletionProbe::s_Destroyed, 2);
    EXPECT_EQ(TestDeletionProbe::s_DestroyedOffMainThread, 2);
}

TEST_F(BatchDeleteObjectsTest, DeletingByInstanceIDSpansSeveralBatchesAndSkipsUnknownIDs)
{
    StartBatchDeleteThread();
    // With the three unknown IDs the list has 603 entries, which DeleteByInstanceIDs splits into
    // batches of 256, 256 and 91.
    std::vector<InstanceID> ids = MakeProbes(600);
    // Unknown IDs anywhere in the list leave empty slots.
    ids.insert(ids.begin() + 100, NextRuntimeInstanceID());
    ids.insert(ids.begin() + 300, 424242);
    ids.push_back(0);

    BatchDelete::DeleteByInstanceIDs(ids.data(), ids.size());
    for (InstanceID id : ids)
        EXPECT_EQ(FindObjectInInstanceIDMap(id), nullptr);
    StopBatchDeleteThread();
    EXPECT_EQ(TestDeletionProbe::s_Destroyed, 600);
    EXPECT_EQ(TestDeletionProbe::s_DestroyedOffMainThread, 600);
}

TEST_F(BatchDeleteObjectsTest, WithoutTheDeleteThreadCommitsDeleteOnTheCommittingThread)
{
    std::vector<InstanceID> ids = MakeProbes(3);
    BatchDelete::DeleteByInstanceIDs(ids.data(), ids.size());
    EXPECT_EQ(TestDeletionProbe::s_Destroyed, 3);
    // No worker exists, so Commit ran the destructors itself, here on the main thread.
    EXPECT_EQ(TestDeletionProbe::s_DestroyedOffMainThread, 0);
    EXPECT_EQ(FindObjectInInstanceIDMap(ids[0]), nullptr);
}

TEST_F(BatchDeleteObjectsTest, TheThreadCanBeStartedAgainAfterItStopped)
{
    StartBatchDeleteThread();
    StartBatchDeleteThread(); // already running: nothing
    StopBatchDeleteThread();
    StopBatchDeleteThread(); // not running: nothing

    // Stopping deleted the worker together with its stream, so this start builds a new one.
    StartBatchDeleteThread();
    std::vector<InstanceID> ids = MakeProbes(2);
    BatchDelete::DeleteByInstanceIDs(ids.data(), ids.size());
    StopBatchDeleteThread();
    EXPECT_EQ(TestDeletionProbe::s_DestroyedOffMainThread, 2);
}

TEST_F(BatchDeleteObjectsTest, AnObjectListedTwiceInABatchIsDeletedOnce)
{
    // A component claimed by two game objects of damaged data reaches the batch twice: it must die once.
    for (bool thread : {true, false})
    {
        SCOPED_TRACE(thread);
        TestDeletionProbe::s_Destroyed = 0;
        if (thread)
            StartBatchDeleteThread();
        TestDeletionProbe* probe = MakeProbe();
        TestDeletionProbe* other = MakeProbe();
        // The slots lie in the stream in the first pass and in an allocated block in the second,
        // so both paths of Commit meet the duplicate.
        BatchDelete batch = BatchDelete::Begin(3);
        batch.objects[batch.objectCount++] = probe;
        batch.objects[batch.objectCount++] = other;
        batch.objects[batch.objectCount++] = probe;
        BatchDelete::Commit(batch);
        StopBatchDeleteThread();
        EXPECT_EQ(TestDeletionProbe::s_Destroyed, 2);
    }
    // The same through instance IDs.
    TestDeletionProbe::s_Destroyed = 0;
    StartBatchDeleteThread();
    std::vector<InstanceID> ids = MakeProbes(2);
    // The list reads a, b, a. The lookups for the whole batch run before Commit unregisters
    // anything, so slots 0 and 2 hold the same pointer and Commit must clear the second.
    ids.push_back(ids[0]);
    BatchDelete::DeleteByInstanceIDs(ids.data(), ids.size());
    StopBatchDeleteThread();
    EXPECT_EQ(TestDeletionProbe::s_Destroyed, 2);
}
