// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "Runtime/BaseClasses/AwakeAfterLoadQueue.h"
#include "Runtime/Serialize/Persistent/Tests/PersistentManagerTestSupport.h"
#include "Runtime/Serialize/SerializedFile/ExternalFileReference.h"
#include "Runtime/Serialize/SerializedFile/SerializedAssetFile.h"
#include "Runtime/Serialize/SerializedFile/SerializedAssetFileWriter.h"
#include "Runtime/Serialize/SerializedFile/SerializedFileFormat.h"
#include "Runtime/Serialize/Transfer/TransferFlags.h"
#include "Runtime/Serialize/Transfer/TypeTree.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// Compared with the whole captured log, final newline included, so a further message written by
// the unload would fail the test as well.
const char kUnloadTwoKeepOne[] = "Unloading 2 Unused Serialized files (Serialized files now loaded: 1)\n";
}

TEST_F(PersistentManagerTest, LoadsAnObjectOnDemandReadAwakenedAndRegistered)
{
    // An entry holds the local ID, the value and optionally a reference. Here {0, 1} is file ID 0,
    // the file itself, and local ID 1.
    WriteTestFile("a", {{1, 10}, {2, 20, {0, 1}}});
    PersistentTestObject* object = Load("a", 2);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->m_Value, 20);
    EXPECT_TRUE(object->IsPersistent());
    EXPECT_EQ(object->m_ThreadedAwakes, 1);
    EXPECT_EQ(object->m_AwakeModes, std::vector<int32_t>{kAwakeModeFromFile});
    EXPECT_EQ(FindObjectInInstanceIDMap(object->GetInstanceID()), object);
    // The reference got the ID of local ID 1 without loading it.
    EXPECT_EQ(object->m_ReferenceID, IDOf("a", 1));
    EXPECT_EQ(FindObjectInInstanceIDMap(object->m_ReferenceID), nullptr);
    // An on-demand load integrates its object before it returns, so nothing is left waiting in the
    // table.
    EXPECT_EQ(m_Manager->GetIntegrationTableSize(), 0u);
}

TEST_F(PersistentManagerTest, ExternalReferencesTranslateThroughTheReadingFilesMaps)
{
    WriteTestFile("a", {{1, 10}, {2, 20}});
    // File b names a as external 1 and itself as external 2.
    WriteTestFile("b", {{5, 50, {1, 2}}, {6, 60, {2, 5}}}, {PathOf("a").c_str(), PathOf("b").c_str()});
    PersistentTestObject* first = Load("b", 5);
    PersistentTestObject* second = Load("b", 6);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // File ID 1 is the first external in the list, so {1, 2} means local ID 2 of a.
    EXPECT_EQ(first->m_ReferenceID, IDOf("a", 2));
    // File ID 2 leads back to b, so {2, 5} must give the ID that the first object already has, not
    // a second ID for the same object.
    EXPECT_EQ(second->m_ReferenceID, first->GetInstanceID());

    m_Manager->Lock(kLockFileMutex);
    // With false the path is only looked up: the loads above must already have given both files an
    // index.
    const int b = m_Manager->FindOrAddPath(PathOf("b"), false);
    const int a = m_Manager->FindOrAddPath(PathOf("a"), false);
    EXPECT_EQ(m_Manager->LookupLocalToGlobal(b, 1), a);
    EXPECT_EQ(m_Manager->LookupLocalToGlobal(b, 2), b);
    EXPECT_EQ(m_Manager->LookupLocalToGlobal(b, 0), b);
    // Local indices 0 and 2 both lead to b, so the reverse map has to choose one. The answer must
    // be 0, the number by which a file refers to itself.
    EXPECT_EQ(m_Manager->LookupGlobalToLocal(b, b), 0); // its own index is written last
    // b has two externals, so 3 is past the end and gives -1.
    EXPECT_EQ(m_Manager->LookupLocalToGlobal(b, 3), -1);
    m_Manager->Unlock(kLockFileMutex);
}

// The unload closes b and c but must keep a, because the records of a hold the destruction of one
// of its objects. That fact is not on disk, so closing the file and dropping its records would
// bring the object back on the next load.
TEST_F(PersistentManagerTest, UnloadUnusedFilesKeepsFilesWithDestroyedObjectsAndIDsSurviveReopening)
{
    WriteTestFile("a", {{1, 10}, {2, 20}});
    WriteTestFile("b", {{1, 11}, {2, 21}});
    WriteTestFile("c", {{1, 12}, {2, 22}});
    // A slot whose file never opened counts neither as unloaded nor as loaded.
    IDOf("never opened", 1);
    PersistentTestObject* a1 = Load("a", 1);
    ASSERT_NE(a1, nullptr);
    ASSERT_NE(Load("b", 1), nullptr);
    ASSERT_NE(Load("c", 1), nullptr);
    // Taken before the unload, so that they can be compared with the IDs given out once the files
    // are closed.
    const InstanceID b2 = IDOf("b", 2);
    const InstanceID c2 = IDOf("c", 2);
    // The destruction is what sets a apart from b and c, and makes it the one file still counted
    // as loaded.
    DeleteObjectInstance(a1);

    LogCapture log;
    m_Manager->UnloadUnusedFiles();
    EXPECT_EQ(log.Text(), kUnloadTwoKeepOne);

    // The closed files reopen on the next load; their objects get the IDs handed out before.
    PersistentTestObject* b2Object = Load("b", 2);
    ASSERT_NE(b2Object, nullptr);
    EXPECT_EQ(b2Object->GetInstanceID(), b2);
    EXPECT_EQ(b2Object->m_Value, 21);
    EXPECT_EQ(IDOf("c", 2), c2);
    // Asking for an ID opens no file, so it is this load that reopens c.
    EXPECT_NE(InstanceIDToObject(c2), nullptr);
    // The file that kept its records still refuses the destroyed object.
    EXPECT_EQ(Load("a", 1), nullptr);
}

// Deleting a loaded object marks it as destroyed in the records of its file. The same path and
// local ID then get a fresh instance ID, but loads, availability checks and listings leave the
// object out for as long as those records last.
TEST_F(PersistentManagerTest, DestroyedObjectStaysDestroyedAndIsLeftOutOfListings)
{
    WriteTestFile("a", {{1, 10}, {2, 20}, {3, 30}});
    PersistentTestObject* object = Load("a", 2);
    ASSERT_NE(object, nullptr);
    const InstanceID oldID = object->GetInstanceID();
    DeleteObjectInstance(object);

    const InstanceID newID = IDOf("a", 2);
    EXPECT_NE(newID, oldID);
    EXPECT_EQ(InstanceIDToObject(newID), nullptr);
    EXPECT_FALSE(m_Manager->IsObjectAvailable(newID));
    dynamic_array<int64_t> ids(kMemTempAlloc);
    m_Manager->ListFileObjects(PathOf("a"), ids);
    // Local ID 2 is missing from the listing although the file on disk still stores it.
    EXPECT_EQ(std::vector<int64_t>(ids.begin(), ids.end()), (std::vector<int64_t>{1, 3}));

    dynamic_array<int64_t> typedIDs(kMemTempAlloc);
    dynamic_array<const Type*> types(kMemTempAlloc);
    m_Manager->ListFileObjectsWithTypes(PathOf("a"), typedIDs, types);
    // The types run parallel to the typed IDs, so there are two of them, for local IDs 1 and 3.
    EXPECT_EQ(std::vector<const Type*>(types.begin(), types.end()),
              (std::vector<const Type*>{TypeOf<PersistentTestObject>(), TypeOf<PersistentTestObject>()}));
    // The stored class is known without loading the object.
    EXPECT_EQ(m_Manager->GetSerializedTypeOfInstanceID(IDOf("a", 3)), TypeOf<PersistentTestObject>());
    EXPECT_EQ(FindObjectInInstanceIDMap(IDOf("a", 3)), nullptr);
    // No file object was given this ID, and an unknown ID has a null type.
    EXPECT_EQ(m_Manager->GetSerializedTypeOfInstanceID(12345), nullptr);

    // Unloading the file by path with its records dropped forgets the destruction.
    m_Manager->UnloadFile(PathOf("a"), true);
    EXPECT_NE(Load("a", 2), nullptr);
}

// With 0 as the second argument the tie between object and file is cut without marking the object
// as destroyed. The instance lives on in memory, and the file may produce a second one beside it.
TEST_F(PersistentManagerTest, MakingAnObjectUnpersistentWithoutDestroyingLetsItLoadAgainUnderANewID)
{
    WriteTestFile("a", {{1, 10}});
    PersistentTestObject* object = Load("a", 1);
    ASSERT_NE(object, nullptr);
    const InstanceID oldID = object->GetInstanceID();
    m_Manager->MakeObjectUnpersistent(oldID, 0);
    EXPECT_FALSE(object->IsPersistent());
    PersistentTestObject* again = Load("a", 1);
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again, object);
    // The first object is still alive under the old ID, so the new copy needs an ID of its own.
    EXPECT_NE(again->GetInstanceID(), oldID);

    // A live object that is not persistent is left alone.
    const InstanceID againID = again->GetInstanceID();
    // The old ID no longer belongs to a file, so even with 1 the call must change nothing: local
    // ID 1 keeps its mapping to the newer object and remains available.
    m_Manager->MakeObjectUnpersistent(oldID, 1);
    EXPECT_EQ(IDOf("a", 1), againID);
    EXPECT_NE(m_Manager->GetFileIfObjectAvailable(m_Manager->FindOrAddPath(PathOf("a"), false), 1, kLockFlagNone), nullptr);
}

// The test object follows its reference inside its own read, so a second load is requested while
// the first is still running. The inner lookup gives null and logs the message, and the outer read
// carries on to its end.
TEST_F(PersistentManagerTest, DereferenceDuringAReadIsRefusedWithTheRecursionMessage)
{
    // The reference {0, 2} names the second object of the same file, and kDereference makes the
    // read call InstanceIDToObject on it.
    WriteTestFile("a", {{1, 10, {0, 2}, ReferenceFollow::kDereference}, {2, 20}});
    LogCapture log;
    PersistentTestObject* object = Load("a", 1);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->m_Value, 10);
    EXPECT_EQ(object->m_Followed, nullptr);
    EXPECT_TRUE(
        log.Contains("Recursive Serialization is not supported. You can't dereference a PPtr while loading. (Constructors "
                     "of C# classes may not load objects either. See stacktrace.)"));
    // The outer read completed; the referenced object loads normally afterwards.
    EXPECT_NE(InstanceIDToObject(object->m_ReferenceID), nullptr);
}

// Here the reference is resolved in the middle of the read through ResolveInstanceID, which hands
// out the target object at once. By the time the outer load returns, that same object must have
// been read, registered and awakened too.
TEST_F(PersistentManagerTest, ThreadedLookupProducesTheTargetAndThePendingLoadReadsAndIntegratesIt)
{
    WriteTestFile("a", {{1, 10, {0, 2}, ReferenceFollow::kThreaded}, {2, 20}});
    PersistentTestObject* object = Load("a", 1);
    ASSERT_NE(object, nullptr);
    ASSERT_NE(object->m_Followed, nullptr);
    auto* target = static_cast<PersistentTestObject*>(object->m_Followed);
    EXPECT_EQ(target->GetInstanceID(), IDOf("a", 2));
    EXPECT_EQ(target->m_Value, 20);
    EXPECT_EQ(FindObjectInInstanceIDMap(target->GetInstanceID()), target);
    EXPECT_EQ(target->m_AwakeModes, std::vector<int32_t>{kAwakeModeFromFile});
    // Both are integrated together: registered before either awakens, and in instance-ID order.
    EXPECT_TRUE(object->m_ReferenceWasRegisteredAtAwake);
    // Local ID 1 was given its instance ID first and local ID 2 only when the reference was
    // translated, so the referring object awakens before its target.
    EXPECT_EQ(PersistentTestObject::AwakeOrder(), (std::vector<InstanceID>{object->GetInstanceID(), target->GetInstanceID()}));
}

// Splits a load over two threads: one reads the objects and lists them for integration, then the
// main thread looks them up and integrates them one by one. In between, an object is complete but
// not yet registered, and the middle part of the test checks that state.
TEST_F(PersistentManagerTest, LoadingThreadReadsWhileTheMainThreadFindsAndIntegratesCompletedObjects)
{
    WriteTestFile("a", {{1, 10, {0, 2}, ReferenceFollow::kThreaded}, {2, 20}, {3, 30}});
    // Object 2 is not asked for. It joins through the reference that object 1 follows, which is
    // why three IDs are scheduled in the end.
    const InstanceID ids[] = {IDOf("a", 1), IDOf("a", 3)};
    float progressValue = -1.0f;
    // Filled on the loading thread, read on this one: not a per-thread temporary label.
    dynamic_array<InstanceID> scheduled(kMemDefault);
    std::thread loadingThread(
        [&]
        {
            LoadProgress progress;
            progress.progressOut = &progressValue;
            progress.scale = 0.9f;
            // Two IDs are listed, so two steps reach the total and the progress ends at 2 / 2 *
            // 0.9 = 0.9. The object drawn in by the reference adds no step.
            progress.total = 2.0f;
            m_Manager->LoadObjects(ids, 2, progress, true);
            m_Manager->ScheduleIntegration(scheduled, kLockFlagNone);
        });
    // Once the thread is joined, its writes to progressValue and scheduled can be read here
    // without further synchronisation.
    loadingThread.join();
    EXPECT_FLOAT_EQ(progressValue, 0.9f);
    ASSERT_EQ(scheduled.size(), 3u);

    // Read but not integrated: only the threaded lookup sees them.
    EXPECT_EQ(FindObjectInInstanceIDMap(ids[0]), nullptr);
    Object* waiting = InstanceIDToObjectThreadSafe(ids[0], true);
    ASSERT_NE(waiting, nullptr);
    EXPECT_EQ(m_Manager->FindCompletedObject(ids[0]), waiting);

    // A completed entry is integrated without the file mutex, which another thread holds meanwhile.
    std::atomic<bool> release{false};
    std::atomic<bool> holding{false};
    std::thread holder(
        [&]
        {
            m_Manager->Lock(kLockFileMutex);
            holding = true;
            while (!release)
                std::this_thread::yield();
            m_Manager->Unlock(kLockFileMutex);
        });
    // Waits until the other thread really owns the file mutex. Without this the lookup could run
    // first and prove nothing.
    while (!holding)
        std::this_thread::yield();
    // The mutex is let go only after this call returns, so if the call needed it, the test would
    // hang here rather than report a failed check.
    Object* third = InstanceIDToObject(ids[1]);
    release = true;
    // Joined before the next ASSERT, because a failed ASSERT returns from the test, and destroying
    // a thread that is still joinable terminates the program.
    holder.join();
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(static_cast<PersistentTestObject*>(third)->m_AwakeModes, std::vector<int32_t>{kAwakeModeFromFile});
    EXPECT_EQ(FindObjectInInstanceIDMap(ids[0]), nullptr); // only that object was integrated

    // One of the three scheduled IDs is ids[1], which was integrated above, so IntegrateObject has
    // to accept an ID that has already left the table.
    for (InstanceID id : scheduled)
    {
        ASSERT_TRUE(m_Manager->TryLockIntegration());
        m_Manager->IntegrateObject(id);
    }
    EXPECT_EQ(m_Manager->GetIntegrationTableSize(), 0u);
    // The registered object is the very instance found waiting earlier, not a second copy.
    EXPECT_EQ(FindObjectInInstanceIDMap(ids[0]), waiting);
    EXPECT_NE(FindObjectInInstanceIDMap(IDOf("a", 2)), nullptr);
    EXPECT_NE(FindObjectInInstanceIDMap(ids[1]), nullptr);
}

// The flag argument names the mutexes that the caller already holds. The test looks at the
// integration mutex after each call, once with the flag set and once without it.
TEST_F(PersistentManagerTest, LockFlagsLockOnlyWhatTheCallerDoesNotHold)
{
    WriteTestFile("a", {{1, 10}});
    auto otherThreadCanTakeIntegration = [this]
    {
        bool taken = false;
        // The probe needs a thread of its own: a try-lock made by the owner does not tell whether
        // others could take the mutex.
        std::thread other(
            [&]
            {
                taken = m_Manager->TryLockIntegration();
                // Undone only after a successful try, since a thread must not unlock a mutex it
                // does not own.
                if (taken)
                    m_Manager->Unlock(kLockIntegrationMutex);
            });
        other.join();
        return taken;
    };
    // Held by the caller: the operation neither takes nor releases it.
    m_Manager->Lock(kLockIntegrationMutex);
    EXPECT_NE(m_Manager->LoadObjectWithoutIntegration(IDOf("a", 1), kLockIntegrationMutex), nullptr);
    EXPECT_FALSE(otherThreadCanTakeIntegration());
    m_Manager->Unlock(kLockIntegrationMutex);
    EXPECT_TRUE(otherThreadCanTakeIntegration());
    // Not held: the operation takes it and releases it again.
    EXPECT_NE(m_Manager->GetOrProduceObject(IDOf("a", 1), kLockFlagNone), nullptr);
    EXPECT_TRUE(otherThreadCanTakeIntegration());
    m_Manager->LoadAndIntegrateAll(kLockFlagNone);
}

// An instance ID can be handed out for a file that is not on disk yet. The failed open must not be
// remembered, or the same ID could not load its object once the file has been written.
TEST_F(PersistentManagerTest, MissingFileLoadsNothingUntilItExists)
{
    const InstanceID id = IDOf("later", 1);
    EXPECT_EQ(InstanceIDToObject(id), nullptr);
    // A missing file counts as no load error, so the message is empty, unlike the one for a file
    // that exists but cannot be read.
    EXPECT_TRUE(m_Manager->GetLoadErrorMessage(PathOf("later")).empty());
    LoadProgress progress;
    // The call returns true on failure. Null arrays with a count of -1 ask for all objects of the
    // file.
    EXPECT_TRUE(m_Manager->LoadFileObjects(PathOf("later"), nullptr, nullptr, -1, 0, progress, kLockFlagNone));
    WriteTestFile("later", {{1, 10}});
    PersistentTestObject* object = static_cast<PersistentTestObject*>(InstanceIDToObject(id));
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->m_Value, 10);
}

// The companions named "<file>.resG" and "<file>.res" are read whole into the first two image slots; a
// "<file>.resS" companion is not opened with the file.
TEST_F(PersistentManagerTest, CompanionResourceImagesAreOfferedToTheReadOfTheirFile)
{
    WriteTestFile("with", {{1, 10}});
    // The three companions differ in size, 3, 5 and 7 bytes, so the sizes recorded during the read
    // tell which companion landed in which slot.
    WriteFile("with.resG", std::vector<uint8_t>(3, 1));
    WriteFile("with.res", std::vector<uint8_t>(5, 2));
    WriteFile("with.resS", std::vector<uint8_t>(7, 3));
    WriteTestFile("without", {{1, 20}});

    PersistentTestObject* with = Load("with", 1);
    ASSERT_NE(with, nullptr);
    // The test object records -1 for a slot without an image. The third slot must show it even
    // though with.resS exists.
    EXPECT_EQ(with->m_ResourceImageSizes, (std::vector<int64_t>{3, 5, -1}));
    PersistentTestObject* without = Load("without", 1);
    ASSERT_NE(without, nullptr);
    // Images belong to the file they were opened with: the read of a file without companions finds
    // all three slots empty.
    EXPECT_EQ(without->m_ResourceImageSizes, (std::vector<int64_t>{-1, -1, -1}));
}

TEST_F(PersistentManagerTest, LoadErrorMessageNamesThePathOfAFileThatCannotBeRead)
{
    // One above the highest supported version, with empty metadata and data, so the version number
    // alone has to decide the message.
    WriteFile("new", MakeFileBytes(kSerializedFileMaxVersion + 1, false, {}, {}));
    // Zero bytes make no readable file, but they do not show a version that is too high either, so
    // the general message is expected.
    WriteFile("broken", std::vector<uint8_t>(64, 0));
    LogCapture log;
    const core::string newPath = PathOf("new");
    EXPECT_EQ(
        m_Manager->GetLoadErrorMessage(newPath),
        core::FormatString("Failed to load '%s' because its serialized file version is higher than what this version of Korva "
                           "supports.",
                           newPath.c_str()));
    EXPECT_EQ(m_Manager->GetLoadErrorMessage(PathOf("broken")),
              core::FormatString("Unknown error occurred while loading '%s'.", PathOf("broken").c_str()));
    EXPECT_EQ(InstanceIDToObject(IDOf("new", 1)), nullptr);
}

// The class is registered as abstract, so a file can store an object of it that no load is able to
// produce. Such an object is left out of listings and is not available, and asking for it directly
// gives null and logs the error.
TEST_F(PersistentManagerTest, ClassWithoutFactoryIsNotListedAndReportsTheProductionError)
{
    SerializedAssetFileWriter writer(kMemTempAlloc);
    SerializedType abstractType;
    abstractType.m_Type = TypeOf<PersistentTestAbstract>();
    const int32_t typeIndex = writer.AddType(abstractType);
    // The object data is given as raw bytes, because no instance of an abstract class can be made
    // for the writer to serialize.
    const uint32_t data = 0;
    ASSERT_TRUE(writer.AddObjectData(4, typeIndex, &data, sizeof(data)));
    ASSERT_TRUE(writer.WriteToFile(PathOf("abstract")));

    dynamic_array<int64_t> ids(kMemTempAlloc);
    m_Manager->ListFileObjects(PathOf("abstract"), ids);
    EXPECT_TRUE(ids.empty());
    EXPECT_FALSE(m_Manager->IsObjectAvailable(IDOf("abstract", 4)));
    LogCapture log;
    EXPECT_EQ(InstanceIDToObject(IDOf("abstract", 4)), nullptr);
    EXPECT_TRUE(
        log.Contains(core::FormatString("Could not produce class with ID %d.\nThis could be caused by a class being stripped "
                                        "from the build even though it is needed. Try disabling 'Strip Engine Code' in "
                                        "Player Settings.",
                                        kPersistentTestAbstractClassID)
                         .c_str()));
    // A failed production must not leave an entry behind in the integration table.
    EXPECT_EQ(m_Manager->GetIntegrationTableSize(), 0u);
}

// With kLoadFilePreallocateIDs the objects get IDs from one block reserved for the file, computed
// from their local IDs, instead of one ID at a time on first sight. They then pass through a queue
// that registers and awakens them.
TEST_F(PersistentManagerTest, SceneLoadPreallocatesIDsAndReadsNonPersistentObjects)
{
    WriteTestFile("scene", {{1, 10, {0, 3}}, {3, 30}});
    // Takes one ordinary ID first, so that the start of the reserved block can be worked out from
    // it.
    const InstanceID before = IDOf("other", 1);
    const int64_t localIDs[] = {1, 3};
    InstanceID outIDs[2] = {};
    LoadProgress progress;
    progress.total = 2.0f;
    ASSERT_FALSE(
        m_Manager->LoadFileObjects(PathOf("scene"), localIDs, outIDs, 2, kLoadFilePreallocateIDs, progress, kLockFlagNone));
    const InstanceID rangeFirst = before + 2;
    // Inside the block an ID is the first one plus twice the local ID: local ID 1 gives rangeFirst
    // + 2, local ID 3 gives rangeFirst + 6.
    EXPECT_EQ(outIDs[0], rangeFirst + 2);
    EXPECT_EQ(outIDs[1], rangeFirst + 6);

    AwakeAfterLoadQueue queue(kMemTempAlloc);
    m_Manager->ExtractObjects(outIDs, 2, queue, kLockFlagNone);
    EXPECT_EQ(m_Manager->GetIntegrationTableSize(), 0u);
    // All objects are registered before the first one awakens, so an awake call can find an object
    // that comes later in the queue.
    queue.RegisterObjects();
    queue.AwakeLoadedObjects();
    auto* first = static_cast<PersistentTestObject*>(FindObjectInInstanceIDMap(outIDs[0]));
    ASSERT_NE(first, nullptr);
    // Objects loaded this way are registered and awakened like others, but they have no tie to the
    // file.
    EXPECT_FALSE(first->IsPersistent());
    EXPECT_EQ(first->m_ReferenceID, outIDs[1]); // references inside the scene use the range too
    // No remapper pairs: the IDs are unknown once the range is closed, and later IDs never reuse it.
    GlobalFileReference reference;
    m_Manager->Lock(kLockFileMutex);
    EXPECT_FALSE(m_Manager->GetRemapper().InstanceIDToGlobalReference(outIDs[0], &reference));
    m_Manager->Unlock(kLockFileMutex);
    // The block covers local IDs 0 to 3, which is four IDs in steps of 2, so the next ordinary ID
    // is rangeFirst + 8.
    EXPECT_EQ(IDOf("other", 2), rangeFirst + 8);
}

TEST_F(PersistentManagerTest, LoadFileCompletelyIntegratesEveryObjectInBucketAndIDOrder)
{
    WriteTestFile("a", {{1, 10}, {2, 20}, {3, 30}});
    EXPECT_FALSE(m_Manager->LoadFileCompletely(PathOf("a")));
    // Asking for the IDs after the load returns those already assigned, so these calls do not
    // influence the order being checked.
    EXPECT_EQ(PersistentTestObject::AwakeOrder(), (std::vector<InstanceID>{IDOf("a", 1), IDOf("a", 2), IDOf("a", 3)}));
    // Here too true means failure.
    EXPECT_TRUE(m_Manager->LoadFileCompletely(PathOf("missing")));
}

// An empty list ends without a step, so the output keeps its -1, and a null ID pointer is accepted
// with a count of 0. A step taken while the total is still zero writes 1 instead of dividing by
// it.
TEST_F(PersistentManagerTest, EmptyLoadListDoesNothingAndZeroTotalReportsCompletion)
{
    float value = -1.0f;
    LoadProgress progress;
    progress.progressOut = &value;
    m_Manager->LoadObjects(nullptr, 0, progress, true);
    EXPECT_EQ(value, -1.0f);
    progress.Step();
    EXPECT_EQ(value, 1.0f);
}

namespace
{
// One callback as it was observed: the recorder that ran, the value of the object it was given and
// the progress at that moment.
struct ProgressCall
{
    int tag;
    int32_t value;
    float progress;
};
// User data of one registered callback. Both recorders append to the same list, so their relative
// order can be checked. The progress member points at the live output value, which later steps
// overwrite, so each call stores a copy.
struct ProgressRecorder
{
    int tag;
    std::vector<ProgressCall>* calls;
    const float* progress;
};
// The user data must be a ProgressRecorder and the object a PersistentTestObject, as neither cast
// is checked. The stored value shows that the object had been read before its callback ran.
void RecordProgressCall(Object* object, void* userData)
{
    const ProgressRecorder* recorder = static_cast<const ProgressRecorder*>(userData);
    recorder->calls->push_back({recorder->tag, static_cast<PersistentTestObject*>(object)->m_Value, *recorder->progress});
}
} // namespace

// Every listed ID is one progress step; the callbacks run in order for each object read, after its step, and
// never for an ID that is live already or unknown.
TEST_F(PersistentManagerTest, LoadObjectsStepsProgressPerIDAndCallsTheCallbacksPerObjectRead)
{
    WriteTestFile("a", {{1, 10}, {2, 20}, {3, 30}});
    // Object 1 is live before the load starts, so its ID below costs a step but brings no
    // callback.
    ASSERT_NE(Load("a", 1), nullptr);
    // Lies far above the IDs handed out so far, so no file object belongs to it.
    const InstanceID unknown = IDOf("a", 3) + 1000;
    const InstanceID ids[] = {IDOf("a", 3), IDOf("a", 1), unknown, IDOf("a", 2)};
    float value = -1.0f;
    std::vector<ProgressCall> calls;
    // The recorders have to outlive the load, because the callback list holds only their
    // addresses.
    ProgressRecorder first{1, &calls, &value};
    ProgressRecorder second{2, &calls, &value};
    LoadProgress progress;
    progress.progressOut = &value;
    progress.scale = 0.5f;
    progress.total = 4.0f;
    progress.callbacks.push_back({&RecordProgressCall, &first});
    progress.callbacks.push_back({&RecordProgressCall, &second});

    m_Manager->LoadObjects(ids, 4, progress, false);

    ASSERT_EQ(calls.size(), 4u);
    // Four IDs at scale 0.5 make 0.125 per step. Object 3 is first, at 1 / 4 * 0.5 = 0.125. The
    // live object and the unknown ID take steps two and three in silence, and object 2 is fourth,
    // at 4 / 4 * 0.5 = 0.5.
    const ProgressCall expected[] = {{1, 30, 0.125f}, {2, 30, 0.125f}, {1, 20, 0.5f}, {2, 20, 0.5f}};
    for (size_t i = 0; i < calls.size(); ++i)
    {
        EXPECT_EQ(calls[i].tag, expected[i].tag) << i;
        EXPECT_EQ(calls[i].value, expected[i].value) << i;
        EXPECT_FLOAT_EQ(calls[i].progress, expected[i].progress) << i;
    }
    EXPECT_FLOAT_EQ(value, 0.5f);
    EXPECT_FLOAT_EQ(progress.done, 4.0f);
    // LoadObjects reads without integrating, so the two new objects are still waiting at this
    // point.
    m_Manager->IntegrateAllObjects();
}

// Loading a whole file adds its object count to the expected total.
TEST_F(PersistentManagerTest, LoadingEveryObjectOfAFileAddsItsCountToTheTotal)
{
    WriteTestFile("a", {{1, 10}, {2, 20}});
    float value = -1.0f;
    LoadProgress progress;
    progress.progressOut = &value;
    progress.total = 2.0f;
    EXPECT_FALSE(m_Manager->LoadFileObjects(PathOf("a"), nullptr, nullptr, -1, 0, progress, kLockFlagNone));
    // The caller expected 2 steps and the file adds its 2 objects, which makes 4. Only the file's
    // own two steps have been taken, so the progress stands at 2 / 4 = 0.5.
    EXPECT_FLOAT_EQ(progress.total, 4.0f);
    EXPECT_FLOAT_EQ(value, 0.5f);
    m_Manager->IntegrateAllObjects();
}

// A reload reads the stored data into the existing object instead of making a new one, so pointers
// to it stay valid. The two failures differ: an object that never came from a file, and one whose
// data can no longer be found in its file.
TEST_F(PersistentManagerTest, ReloadFromDiskRestoresTheStoredDataIntoTheSameInstance)
{
    WriteTestFile("a", {{1, 10}});
    PersistentTestObject* object = Load("a", 1);
    ASSERT_NE(object, nullptr);
    // Changes the value in memory only, so that the reload has something to undo.
    object->m_Value = 99;
    EXPECT_TRUE(m_Manager->ReloadFromDisk(object));
    EXPECT_EQ(object->m_Value, 10);
    // The reload awakens the object a second time, in the same mode as the first load.
    EXPECT_EQ(object->m_AwakeModes, (std::vector<int32_t>{kAwakeModeFromFile, kAwakeModeFromFile}));

    // Made at run time and tied to no file. The fixture's teardown deletes it, since each
    // PersistentTestObject is listed in Instances while it lives.
    PersistentTestObject* runtime = static_cast<PersistentTestObject*>(Object::CreateByType(
        TypeOf<PersistentTestObject>(), TypeOf<PersistentTestObject>(), 0, kMemBaseObject, kCreateObjectDefault));
    LogCapture log;
    EXPECT_FALSE(m_Manager->ReloadFromDisk(runtime));
    EXPECT_TRUE(log.Contains("Trying to reload asset from disk that is not stored on disk"));

    // Marks the object as destroyed in the file's records while the instance itself lives on,
    // which is how the second failure can be reached.
    m_Manager->RecordDestroyedObject(object->GetInstanceID());
    log.Clear();
    EXPECT_FALSE(m_Manager->ReloadFromDisk(object));
    EXPECT_TRUE(log.Contains("Trying to reload asset but can't find object on disk"));
}

TEST_F(PersistentManagerTest, DefaultResourcesOpenThroughTheBuiltinRemapInAnySpelling)
{
    // The builtin remap leads into the Data directory below the root it is given, so the file has
    // to be placed there.
    std::filesystem::create_directories(m_Root + "/Data");
    WriteTestFile("Data/korva default resources", {{7, 70}});
    RegisterBuiltinPathRemaps(m_Root.c_str());
    const InstanceID id = m_Manager->PathAndLocalIDToInstanceID("Library/KORVA Default Resources", 7);
    auto* object = static_cast<PersistentTestObject*>(InstanceIDToObject(id));
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->m_Value, 70);
    // A spelling other than the one used for the load must lead to the same open file.
    SerializedAssetFile* file = m_Manager->GetSerializedFileByPath("library/korva default resources", kLockFlagNone);
    ASSERT_NE(file, nullptr);
    EXPECT_NE(file->GetOptions() & kTransferBuiltinResource, 0u);
}

TEST_F(PersistentManagerTest, ReferencesToAnObjectOfAnotherClassReadAsNullWithTheFileAndObjectNamed)
{
    // Default resources as stored bytes: referrers 1, 4 and 5 hold a reference to a PersistentTestObject; the
    // damaged one (1) names object 2, a script asset, the intact one (4) names object 3, the third (5) an object
    // the file does not hold.
    ByteBuilder m;
    // The final 3 is the number of types written by the loop below. Objects name their class by
    // position in that list: 0 is the referrer, 1 the script asset, 2 the test object.
    m.Text(kSerializedFileEngineVersion).Put(uint32_t(9)).Put(uint8_t(0)).Put(int32_t(3));
    for (int32_t classID : {kPersistentTestReferrerClassID, kTestScriptAssetClassID, kPersistentTestObjectClassID})
        m.Put(classID).Put(uint8_t(0)).Put(int16_t(-1)).Words(0, 0, 0, 0);
    // One object record: start and size give its bytes within the data block, and type is a
    // position in the type list above.
    struct Entry
    {
        int64_t localID;
        uint32_t start, size, type;
    };
    m.Put(int32_t(5));
    // The ranges follow the data below without gaps: sizes 12, 4, 20, 12 and 12 put the starts at
    // 0, 12, 16, 36 and 48. Changing the size of one object's data moves the start of each later
    // one.
    for (const Entry& e : {Entry{1, 0, 12, 0}, {2, 12, 4, 1}, {3, 16, 20, 2}, {4, 36, 12, 0}, {5, 48, 12, 0}})
        m.Align().Put(e.localID).Put(e.start).Put(e.size).Put(e.type);
    m.Put(int32_t(0)).Put(int32_t(0)).Text("");
    ByteBuilder data;
    // A stored reference is a 32-bit file ID followed by a 64-bit local ID, 12 bytes in all. File
    // ID 0 means the file itself.
    data.Put(int32_t(0)).Put(int64_t(2));                                  // 1: -> 2
    data.Put(int32_t(0));                                                  // 2: class index
    data.Put(int32_t(30)).Put(int32_t(0)).Put(int32_t(0)).Put(int64_t(0)); // 3: value 30
    data.Put(int32_t(0)).Put(int64_t(3)).Put(int32_t(0)).Put(int64_t(99)); // 4: -> 3, 5: -> 99
    std::filesystem::create_directories(m_Root + "/Data");
    WriteFile("Data/korva default resources", MakeFileBytes(17, false, m.Get(), data.Get()));
    RegisterBuiltinPathRemaps(m_Root.c_str());
    const auto load = [this](int64_t localID)
    {
        const InstanceID id = m_Manager->PathAndLocalIDToInstanceID("library/korva default resources", localID);
        // The cast gives null for an object of another class as well as for a missing one, so the
        // ASSERTs below catch both.
        return dynamic_cast<PersistentTestReferrer*>(InstanceIDToObject(id));
    };

    LogCapture log;
    // Counts the reports instead of only looking for one, so that a repeated report, or one caused
    // by the intact or the missing reference, is noticed.
    const auto typeErrors = [&log]
    {
        const std::string text = log.Text();
        int count = 0;
        for (size_t at = text.find("expects a"); at != std::string::npos; at = text.find("expects a", at + 1))
            ++count;
        return count;
    };
    PersistentTestReferrer* damaged = load(1);
    ASSERT_NE(damaged, nullptr);
    // The read clears the ID itself and not just the pointer, so following the reference
    // afterwards neither loads object 2 nor logs a second time.
    EXPECT_EQ(damaged->m_Target.GetInstanceID(), kInstanceIDNone);
    EXPECT_EQ(static_cast<PersistentTestObject*>(damaged->m_Target), nullptr);
    EXPECT_EQ(typeErrors(), 1) << log.Text();
    EXPECT_TRUE(log.Contains("A reference to object 2 of 'library/korva default resources' expects a PersistentTestObject, "
                             "but that object is a TestScriptAsset: the reference reads as null"))
        << log.Text();

    PersistentTestReferrer* intact = load(4);
    PersistentTestReferrer* missing = load(5);
    ASSERT_NE(intact, nullptr);
    ASSERT_NE(missing, nullptr);
    PersistentTestObject* target = intact->m_Target;
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->m_Value, 30);
    // Nothing is known of an object the file does not hold: its ID stays and follows to null.
    EXPECT_EQ(missing->m_Target.GetInstanceID(), m_Manager->PathAndLocalIDToInstanceID("library/korva default resources", 99));
    EXPECT_EQ(static_cast<PersistentTestObject*>(missing->m_Target), nullptr);
    EXPECT_EQ(typeErrors(), 1) << log.Text();
    // The fixture's teardown deletes only PersistentTestObject instances, so the referrers have to
    // be deleted here.
    for (PersistentTestReferrer* referrer : {damaged, intact, missing})
        DeleteObjectInstance(referrer);
}

namespace
{
// The arguments of one binder call, together with whether the script was registered at that
// moment.
struct ScriptBinding
{
    Object* behaviour;
    InstanceID scriptID;
    Object* script;
    bool scriptRegistered;
};
// Kept at file level because the binder is a plain function without user data. It has to be
// cleared before use.
std::vector<ScriptBinding> s_ScriptBindings;

void RecordScriptBinding(Object& behaviour, InstanceID scriptID, Object* script)
{
    // The registry is asked during the call, since the answer changes once the batch has been
    // integrated.
    s_ScriptBindings.push_back({&behaviour, scriptID, script, FindObjectInInstanceIDMap(scriptID) != nullptr});
}
} // namespace

TEST_F(PersistentManagerTest, ScriptBehaviourIsBoundToItsScriptWaitingInTheSameBatch)
{
    SerializedAssetFileWriter writer(kMemTempAlloc);
    ScriptAsset script(kMemTempAlloc);
    ASSERT_TRUE(writer.AddObject(10, script));
    ScriptBehaviour behaviour(kMemTempAlloc);
    TypeTree tree(kMemTypeTree);
    GenerateTypeTreeForObject(behaviour, tree, kTransferFileReferences);
    SerializedType behaviourType;
    behaviourType.m_Type = TypeOf<ScriptBehaviour>();
    behaviourType.m_StoredTypeTree = &tree;
    // File ID 0 and local ID 10 name the script asset written above. The index ties the
    // behaviour's type to that script, and through it the load finds what to bind.
    behaviourType.m_ScriptIndex = writer.AddScriptType(LocalFileReference{0, 10});
    const uint8_t noData = 0; // the behaviour stores no fields
    ASSERT_TRUE(writer.AddObjectData(11, writer.AddType(behaviourType), &noData, 0));
    ASSERT_TRUE(writer.WriteToFile(PathOf("scripts")));

    s_ScriptBindings.clear();
    SetLoadedScriptBinder(&RecordScriptBinding);
    // The behaviour is listed before its script, so the order of the list alone does not make the
    // script ready in time.
    const InstanceID ids[] = {IDOf("scripts", 11), IDOf("scripts", 10)};
    LoadProgress progress;
    m_Manager->LoadObjects(ids, 2, progress, true);
    // The binder is global, so it is removed before the checks: a failed ASSERT returns early and
    // would leave it set for later tests.
    SetLoadedScriptBinder(nullptr);

    ASSERT_EQ(s_ScriptBindings.size(), 1u);
    EXPECT_EQ(s_ScriptBindings[0].scriptID, ids[1]);
    // The binder received the same instance that waits for integration, although the registry
    // could not supply it yet.
    EXPECT_EQ(s_ScriptBindings[0].script, m_Manager->FindCompletedObject(ids[1]));
    EXPECT_NE(s_ScriptBindings[0].script, nullptr);
    EXPECT_FALSE(s_ScriptBindings[0].scriptRegistered);
    m_Manager->IntegrateAllObjects();
    EXPECT_EQ(FindObjectInInstanceIDMap(ids[0]), s_ScriptBindings[0].behaviour);
    // Neither object is a PersistentTestObject, so the teardown would not delete them.
    DeleteObjectInstance(FindObjectInInstanceIDMap(ids[0]));
    DeleteObjectInstance(FindObjectInInstanceIDMap(ids[1]));
}
