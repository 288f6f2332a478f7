// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <thread>

#include "Runtime/Serialize/Persistent/PathNamePersistentManager.h"
#include "Runtime/Utilities/FileUtilities.h"

// Checks path remapping, translation between instance IDs and file references, and scoped locking.
// Each test builds its own manager, so numbering starts afresh and results can be compared with
// literal numbers: the first object of the first path gets instance ID 2, the next new object 4.
// Remap tests compare resolved paths, and the lock test uses a second thread to show which mutex
// was given back.
TEST(PersistentManager, FirstRemapOfAPathWinsAndAnEmptyReplacementRemovesIt)
{
    PathNamePersistentManager manager(kMemManager);
    manager.SetPathRemap("Data/Level", "first");
    manager.SetPathRemap("data/level", "second");
    EXPECT_EQ(manager.ResolvePath("DATA/LEVEL"), core::string("first"));
    // An empty replacement removes the entry, and the match ignores case here too: this spelling
    // differs from the one used to add it. Lookups then fall back to the absolute path.
    manager.SetPathRemap("data/LEVEL", "");
    EXPECT_EQ(manager.ResolvePath("Data/Level"), MakeAbsolutePath("Data/Level"));
    manager.SetPathRemap("not there", "");
    EXPECT_EQ(manager.ResolvePath("not there"), MakeAbsolutePath("not there"));
}

TEST(PersistentManager, RemapsStaySortedIgnoringCase)
{
    PathNamePersistentManager manager(kMemManager);
    // Neither sorted nor of one case. An ordering by character code would put "B" and "Q" before
    // "a", and a lookup that ignores case could then miss entries.
    const char* const paths[] = {"m", "B", "z", "a", "Q"};
    for (const char* path : paths)
        manager.SetPathRemap(path, core::string("to-") + path);
    for (const char* path : paths)
        EXPECT_EQ(manager.ResolvePath(core::ToLower(path)), core::string("to-") + path) << path;
}

TEST(PersistentManager, NullReferenceAndUnknownFileIDGiveZero)
{
    PathNamePersistentManager manager(kMemManager);
    ASSERT_EQ(manager.PathAndLocalIDToInstanceID("a", 1), 2); // file index 0
    const int file = 0;
    // 99 is a marker: reading zero afterwards proves that the call wrote the output instead of
    // leaving it alone.
    InstanceID id = 99;
    manager.LocalReferenceToInstanceID(file, LocalFileReference{3, 0}, &id, kLockFlagNone);
    EXPECT_EQ(id, kInstanceIDNone);
    id = 99;
    manager.LocalReferenceToInstanceID(file, LocalFileReference{3, 5}, &id, kLockFlagNone);
    EXPECT_EQ(id, kInstanceIDNone);
    manager.LocalReferenceToInstanceID(file, LocalFileReference{0, 1}, &id, kLockFlagNone);
    EXPECT_EQ(id, 2);
    // Path ID 8 has not been seen in this file, so the lookup itself hands out the next instance
    // ID, 4.
    manager.LocalReferenceToInstanceID(file, LocalFileReference{0, 8}, &id, kLockFlagNone);
    EXPECT_EQ(id, 4);
}

TEST(PersistentManager, InstanceIDToFileReferenceIsNullWithoutAFileBeingWritten)
{
    PathNamePersistentManager manager(kMemManager);
    const InstanceID id = manager.PathAndLocalIDToInstanceID("a", 3);
    const LocalFileReference reference = manager.InstanceIDToFileReference(id);
    EXPECT_EQ(reference.m_FileID, 0);
    EXPECT_EQ(reference.m_PathID, 0);
    EXPECT_EQ(manager.InstanceIDToFileReference(kInstanceIDNone).m_PathID, 0);
}

TEST(PersistentManager, ScopedLockTakesOnlyWhatTheCallerDoesNotHoldAndReleasesOnlyThat)
{
    PathNamePersistentManager manager(kMemManager);
    manager.Lock(kLockIntegrationMutex);
    {
        // The last argument names what the caller already holds, so only the file mutex is
        // acquired here.
        PersistentManagerScopedLock lock(manager, kLockFileMutex | kLockIntegrationMutex, kLockIntegrationMutex);
        EXPECT_EQ(lock.Held(), kLockFileMutex | kLockIntegrationMutex);
    }
    // The caller's integration lock survives the scope; the file lock it took is gone.
    bool otherThreadGotFileMutex = false;
    std::thread other(
        [&]
        {
            // PathAndLocalIDToInstanceID takes the file mutex: it would block if the scope had kept it.
            otherThreadGotFileMutex = manager.PathAndLocalIDToInstanceID("x", 1) == 2;
        });
    other.join();
    EXPECT_TRUE(otherThreadGotFileMutex);
    manager.Unlock(kLockIntegrationMutex);
}
