// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "Runtime/BaseClasses/GameManagerTable.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/Tests/ObjectTestWorld.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// Exercises the life of an object in the global registry: creation in its different modes, lookup
// by ID, enumeration by type, event listeners, loading through the store, script wrapper handles
// and deletion. Most tests create objects through the fixture, which deletes whatever is left when
// the test ends; this matters because enumeration tests count the objects of a class across the
// whole registry. Doubles write down what they are called with, and tests compare those logs in
// order. Static logs and counters are shared between tests, so each test clears them or works with
// differences.
struct ListenerLog
{
    std::vector<std::string> calls;
};

// The user data must be a ListenerLog that lives as long as the registration. The ID is read at
// the moment of the call, so the text shows whether the object still had one: code 2 with an ID
// gives "2 registered".
void RecordListener(void* userData, Object* object, int eventCode)
{
    static_cast<ListenerLog*>(userData)->calls.push_back(std::to_string(eventCode) +
                                                         (object->GetInstanceID() != 0 ? " registered" : " unregistered"));
}

// Objects one test creates, destroyed when the test ends.
class ObjectTest : public testing::Test
{
protected:
    template <typename T> T* Create()
    {
        T* object = CreateTestObject<T>();
        m_Objects.push_back(object);
        return object;
    }
    void Destroy(Object* object)
    {
        // Forgotten before it is deleted, so that TearDown does not delete it a second time.
        std::erase(m_Objects, object);
        DeleteObjectInstance(object);
    }
    void TearDown() override
    {
        for (Object* object : m_Objects)
            DeleteObjectInstance(object);
    }

    // Owning pointers. Tests that call CreateByType themselves push the result here to have it
    // deleted as well.
    std::vector<Object*> m_Objects;
};
} // namespace

TEST(Object, FirstRuntimeInstanceIDsAreMinus12ThenMinus14)
{
    // Uses the IDs kept by the test environment, because tests that ran earlier may already have
    // drawn further ones.
    EXPECT_EQ(GetFirstRuntimeInstanceID(0), -12);
    EXPECT_EQ(GetFirstRuntimeInstanceID(1), -14);
    // Only the step can be checked here: if this call returns -50, the next must return -52.
    const InstanceID next = NextRuntimeInstanceID();
    EXPECT_EQ(NextRuntimeInstanceID(), next - 2);
}

TEST_F(ObjectTest, CreatedObjectIsRegisteredUnderItsTypeAndLabel)
{
    TestThingA* thing = Create<TestThingA>();
    ASSERT_NE(thing, nullptr);
    EXPECT_LT(thing->GetInstanceID(), 0);
    // Run-time IDs start at -12 and go down by 2, so they stay even; the remainder of a negative
    // even number is 0 in C++ too.
    EXPECT_EQ(thing->GetInstanceID() % 2, 0);
    EXPECT_EQ(InstanceIDToObject(thing->GetInstanceID()), thing);
    EXPECT_EQ(thing->GetRuntimeTypeIndex(), TypeOf<TestThingA>()->runtimeTypeIndex);
    EXPECT_EQ(thing->GetMemoryLabel(), MemLabelId(kMemBaseObject));
    EXPECT_FALSE(thing->IsPersistent());
    EXPECT_TRUE(thing->Is<TestThing>());
    EXPECT_TRUE(thing->Is<EditorExtension>());
    EXPECT_FALSE(thing->Is<TestThingB>());
    EXPECT_EQ(GetRuntimeTypeArray().types[thing->GetRuntimeTypeIndex()], TypeOf<TestThingA>());
}

TEST_F(ObjectTest, ObjectOfAnotherTypeThanRequestedIsDestroyedAndLeavesNoEntry)
{
    TestThing::s_LastWasReset = false;
    TestThing::s_LastCleanedUpID = 0;
    // The counter covers every test so far, so only its increase means anything.
    const int destroyedBefore = TestThing::s_Destroyed;
    // TestThingB is the type the result must derive from and TestThingA the type actually built.
    // They are siblings, so the object is constructed and reset before the mismatch destroys it.
    // The caller gets only null, and the static members have to show what happened in between.
    Object* object = Object::CreateByType(TypeOf<TestThingB>(), TypeOf<TestThingA>(), 0, kMemBaseObject, kCreateObjectDefault);
    EXPECT_EQ(object, nullptr);
    EXPECT_TRUE(TestThing::s_LastWasReset);
    EXPECT_EQ(TestThing::s_Destroyed, destroyedBefore + 1);
    // A negative ID proves that the object had been given a run-time ID before it was cleaned up,
    // which makes the failed lookup on the next line meaningful.
    ASSERT_LT(TestThing::s_LastCleanedUpID, 0);
    EXPECT_EQ(InstanceIDToObject(TestThing::s_LastCleanedUpID), nullptr);
    dynamic_array<Object*> things(kMemTest);
    FindAllObjectsOfType(TypeOf<TestThingA>(), things, false);
    EXPECT_TRUE(things.empty());
}

TEST(Object, TypesWithoutFactoryCreateNothing)
{
    // Each call passes Object as the required base, so the produced type alone decides the
    // outcome: it is null first, then two classes that cannot be instantiated.
    EXPECT_EQ(Object::CreateByType(TypeOf<Object>(), nullptr, 0, kMemBaseObject, kCreateObjectDefault), nullptr);
    EXPECT_EQ(Object::CreateByType(TypeOf<Object>(), TypeOf<NamedObject>(), 0, kMemBaseObject, kCreateObjectDefault), nullptr);
    EXPECT_EQ(Object::CreateByType(TypeOf<Object>(), TypeOf<GameManager>(), 0, kMemBaseObject, kCreateObjectDefault), nullptr);
}

TEST(Object, CreationWithoutARequestedTypeIsRefused)
{
    LogCapture log;
    const int destroyedBefore = TestThing::s_Destroyed;
    EXPECT_EQ(Object::CreateByType(nullptr, TypeOf<TestThing>(), 0, kMemBaseObject, kCreateObjectDefault), nullptr);
    EXPECT_TRUE(log.Contains("CreateByType needs the type the new object must derive from"));
    // An unchanged count shows that the call was refused before a TestThing was built, unlike a
    // type mismatch, where one is built and destroyed.
    EXPECT_EQ(TestThing::s_Destroyed, destroyedBefore);
}

TEST_F(ObjectTest, CreationModesRegisterAsAsked)
{
    // In this mode the object gets its ID and type index but is not entered in the map, so a
    // lookup misses it until RegisterInstanceLocked runs.
    Object* loaded =
        Object::CreateByType(TypeOf<TestThing>(), TypeOf<TestThing>(), 40, kMemBaseObject, kCreateObjectFromLoadingThread);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetInstanceID(), 40);
    EXPECT_EQ(loaded->GetRuntimeTypeIndex(), TypeOf<TestThing>()->runtimeTypeIndex);
    EXPECT_EQ(InstanceIDToObjectThreadSafe(40, true), nullptr); // the loader registers it later
    Object::RegisterInstanceLocked(loaded);
    // Handed to the fixture only once it is registered, so TearDown deletes it like any other
    // object.
    m_Objects.push_back(loaded);
    EXPECT_EQ(InstanceIDToObject(40), loaded);

    // With kCreateObjectNoLock the caller holds the registry lock around the creation. The checks
    // wait until the lock is released, because the lookup below is an ordinary one.
    LockObjectRegistry();
    Object* cloned = Object::CreateByType(TypeOf<TestThing>(), TypeOf<TestThingA>(), 0, kMemBaseObject, kCreateObjectNoLock);
    UnlockObjectRegistry();
    ASSERT_NE(cloned, nullptr);
    m_Objects.push_back(cloned);
    EXPECT_EQ(InstanceIDToObject(cloned->GetInstanceID()), cloned);
}

TEST_F(ObjectTest, EachObjectIsInTheSetOfItsOwnClass)
{
    TestThing* thing = Create<TestThing>();
    TestThingA* a = Create<TestThingA>();
    TestThingB* b = Create<TestThingB>();
    // Outside the TestThing branch, so it must not appear in either result below.
    Create<TestAsset>();

    dynamic_array<Object*> onlyA(kMemTest);
    FindAllObjectsOfType(TypeOf<TestThingA>(), onlyA, false);
    ASSERT_EQ(onlyA.size(), 1u);
    EXPECT_EQ(onlyA[0], a);

    // A query for a base class also gathers its subclasses. If thing has ID -20, a has -22 and b
    // has -24, so the sorted result is b, a, thing.
    dynamic_array<Object*> all(kMemTest);
    FindAllObjectsOfType(TypeOf<TestThing>(), all, true);
    ASSERT_EQ(all.size(), 3u);
    // Ascending IDs: the newest run-time object (most negative ID) first.
    EXPECT_EQ(all[0], b);
    EXPECT_EQ(all[1], a);
    EXPECT_EQ(all[2], thing);
}

TEST_F(ObjectTest, SortedEnumerationPutsNegativeIDsBeforePositiveOnes)
{
    // Created first but with a positive ID, so neither creation order nor magnitude explains its
    // place at the end. With a at -28 and thing at -30 the order is -30, -28, 8.
    Object* fromFile = Object::CreateByType(TypeOf<TestThing>(), TypeOf<TestThingB>(), 8, kMemBaseObject, kCreateObjectDefault);
    m_Objects.push_back(fromFile);
    TestThingA* a = Create<TestThingA>();
    TestThing* thing = Create<TestThing>();

    dynamic_array<InstanceID> ids(kMemTest);
    FindAllObjectIDsOfType(TypeOf<EditorExtension>(), ids, true);
    ASSERT_EQ(ids.size(), 3u);
    EXPECT_EQ(ids[0], thing->GetInstanceID());
    EXPECT_EQ(ids[1], a->GetInstanceID());
    EXPECT_EQ(ids[2], 8);
}

TEST_F(ObjectTest, DestroyNotifiesListenersBeforeCleanUp)
{
    TestThing* thing = Create<TestThing>();
    ListenerLog log;
    thing->AddEventListener(RecordListener, &log);
    // Zeroed so that the negative value checked at the end can only come from this destruction.
    TestThing::s_LastCleanedUpID = 0;
    Destroy(thing);
    ASSERT_EQ(log.calls.size(), 1u);
    EXPECT_EQ(log.calls[0], "2 registered"); // the ID was still set: notified before CleanupBeforeDestroy
    EXPECT_LT(TestThing::s_LastCleanedUpID, 0);
}

namespace
{
// Removes the very entry that is being called, so the walk over the listeners must not depend on
// that entry afterwards.
struct SelfRemovingListener
{
    Object* object;
    int calls = 0;
    static void Callback(void* userData, Object*, int)
    {
        SelfRemovingListener* self = static_cast<SelfRemovingListener*>(userData);
        ++self->calls;
        self->object->RemoveEventListener(Callback, self);
    }
};

// Removes a different entry, one the current walk has not reached yet. The pair of callback and
// user data identifies it, which is why the victim's log is kept here.
struct RemovingOtherListener
{
    Object* object;
    void* victim;
    int calls = 0;
    static void Callback(void* userData, Object*, int)
    {
        RemovingOtherListener* self = static_cast<RemovingOtherListener*>(userData);
        ++self->calls;
        self->object->RemoveEventListener(RecordListener, self->victim);
    }
};
} // namespace

TEST_F(ObjectTest, ListenerRemovingItselfIsCalledOnce)
{
    TestThing* thing = Create<TestThing>();
    SelfRemovingListener self{thing};
    ListenerLog log;
    thing->AddEventListener(RecordListener, &log);
    // Added last and therefore called first, so the older log listener is reached only if the walk
    // survives the removal.
    thing->AddEventListener(SelfRemovingListener::Callback, &self);
    thing->NotifyEventListeners(0);
    thing->NotifyEventListeners(1);
    EXPECT_EQ(self.calls, 1);
    EXPECT_FALSE(thing->HasEventListener(SelfRemovingListener::Callback, &self));
    EXPECT_TRUE(thing->HasEventListener(RecordListener, &log));
    // One entry for each notification: the removal made the walk skip nothing.
    ASSERT_EQ(log.calls.size(), 2u);
    EXPECT_EQ(log.calls[1], "1 registered");
    Destroy(thing); // while the listeners' records still exist
}

TEST_F(ObjectTest, ListenerRemovedByAnEarlierOneIsNotCalled)
{
    TestThing* thing = Create<TestThing>();
    ListenerLog victim;
    RemovingOtherListener remover{thing, &victim};
    // The list is walked from the most recently added listener.
    thing->AddEventListener(RecordListener, &victim);
    thing->AddEventListener(RemovingOtherListener::Callback, &remover);
    thing->NotifyEventListeners(1);
    EXPECT_EQ(remover.calls, 1);
    EXPECT_TRUE(victim.calls.empty());
    EXPECT_FALSE(thing->HasEventListener(RecordListener, &victim));
    // Destruction notifies once more, which brings the remover to two calls. Its second removal
    // finds no matching listener and has no effect.
    Destroy(thing);
    EXPECT_EQ(remover.calls, 2);
}

TEST_F(ObjectTest, DuplicateListenersAreRemovedOneAtATime)
{
    TestThing* thing = Create<TestThing>();
    ListenerLog log;
    thing->AddEventListener(RecordListener, &log);
    // The same callback and user data may be added twice, and each addition is an entry of its
    // own.
    thing->AddEventListener(RecordListener, &log);
    thing->RemoveEventListener(RecordListener, &log);
    EXPECT_TRUE(thing->HasEventListener(RecordListener, &log));
    thing->NotifyEventListeners(3);
    // One call and not two, because a single removal took away just one of the equal entries.
    EXPECT_EQ(log.calls.size(), 1u);
    // The last entry must go before the test ends: TearDown deletes the object after log has left
    // scope, and that deletion notifies the remaining listeners.
    thing->RemoveEventListener(RecordListener, &log);
    EXPECT_FALSE(thing->HasEventListener(RecordListener, &log));
}

TEST_F(ObjectTest, HideFlagsKeepTheirSevenBits)
{
    TestThing* thing = Create<TestThing>();
    const RuntimeTypeIndex typeIndex = thing->GetRuntimeTypeIndex();
    // Eight bits go in and seven are kept: 0xFF becomes 0x7F. The 0x41 set next replaces the old
    // value and is not merged into it.
    thing->SetHideFlags(0xFFu);
    EXPECT_EQ(thing->GetHideFlags(), 0x7Fu);
    thing->SetHideFlags(0x41u);
    EXPECT_EQ(thing->GetHideFlags(), 0x41u);
    thing->SetIsPersistent(true);
    EXPECT_TRUE(thing->IsPersistent());
    // Cleared before TearDown as well, because deleting a persistent object is reported to the
    // store and this test sets none up.
    thing->SetIsPersistent(false);
    // The neighbouring fields of the object word are untouched.
    EXPECT_EQ(thing->GetRuntimeTypeIndex(), typeIndex);
    EXPECT_EQ(thing->GetMemoryLabel(), MemLabelId(kMemBaseObject));
    EXPECT_FALSE(thing->IsPersistent());
}

TEST(Object, ConstructedObjectIsNotRegistered)
{
    // Built directly on the stack, without CreateByType. It carries only its memory label, and
    // with no type index even the test against the root class Object fails.
    TestThing thing(kMemTest);
    EXPECT_EQ(thing.GetInstanceID(), 0);
    EXPECT_EQ(thing.GetRuntimeTypeIndex(), Object::kUnregisteredTypeIndex);
    EXPECT_EQ(thing.GetMemoryLabel(), MemLabelId(kMemTest));
    EXPECT_FALSE(thing.Is<Object>());
}

TEST(Object, LookupOfZeroOrUnknownNegativeIDsLoadsNothing)
{
    // Constructing the store installs it as the global one and its destructor removes it, so it is
    // in effect for this scope only.
    FakePersistentObjectStore store;
    EXPECT_EQ(InstanceIDToObject(0), nullptr);
    // Run-time IDs reach this value only after about 50,000 creations, so no object has it.
    EXPECT_EQ(InstanceIDToObject(-100000), nullptr);
    EXPECT_TRUE(store.calls.empty());
    // A positive ID may belong to a file, so the store is asked, and its null answer is passed on.
    EXPECT_EQ(InstanceIDToObject(555), nullptr);
    ASSERT_EQ(store.calls.size(), 1u);
    EXPECT_EQ(store.calls[0], "LoadObject 555");
}

TEST_F(ObjectTest, PersistentObjectIsLoadedOnLookupAndForgottenOnDelete)
{
    FakePersistentObjectStore store;
    store.fileObjects.push_back({700, TypeOf<TestThingB>(), 3});
    EXPECT_TRUE(IsObjectAvailable(700));
    Object* object = InstanceIDToObject(700);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->GetInstanceID(), 700);
    EXPECT_EQ(InstanceIDToObject(700), object); // now found in memory: loaded once
    // Answered from memory this time, so the store logs no second availability request.
    EXPECT_TRUE(IsObjectAvailable(700));
    // One loaded ID, one that is not loaded and one run-time ID: the loaded one is set to 0 and
    // 701 keeps its value.
    InstanceID ids[] = {700, 701, -4};
    ClearLoadedInstanceIDs(ids, 3);
    EXPECT_EQ(ids[0], 0);
    EXPECT_EQ(ids[1], 701);
    // Deleted by hand while the store still exists, since the deletion itself makes the last of
    // the three expected calls.
    DeleteObjectInstance(object);
    const std::vector<std::string> expected = {"IsObjectAvailable 700", "LoadObject 700", "MakeObjectUnpersistent 700 1"};
    EXPECT_EQ(store.calls, expected);
}

TEST_F(ObjectTest, ThreadedLookupAsksForObjectsBeingLoaded)
{
    FakePersistentObjectStore store;
    TestThing* thing = Create<TestThing>();
    EXPECT_EQ(InstanceIDToObjectThreadSafe(thing->GetInstanceID(), true), thing);
    EXPECT_EQ(InstanceIDToObjectThreadSafe(900, true), nullptr);
    EXPECT_EQ(ResolveInstanceID(thing->GetInstanceID(), false), thing);
    // Objects found in memory never reach the store. For 900 it is asked only for an object being
    // loaded; there is no LoadObject entry, because this lookup does not start a load.
    const std::vector<std::string> expected = {"FindObjectBeingLoaded 900"};
    EXPECT_EQ(store.calls, expected);
}

TEST(Object, CallbackRestrictionsReturnThePreviousWord)
{
    const uint32_t original = GetCallbackRestrictions();
    const uint32_t previous = SetCallbackRestrictions(original | kCallbackRestrictSendMessage);
    EXPECT_EQ(previous, original);
    EXPECT_EQ(GetCallbackRestrictions(), original | kCallbackRestrictSendMessage);
    // Put back so that the restriction does not stay in force for the tests that follow.
    SetCallbackRestrictions(previous);
    EXPECT_EQ(GetCallbackRestrictions(), original);
    EXPECT_TRUE(IsApplicationPlaying());
}

namespace
{
// A managed wrapper as the scripting runtime lays it out: a 16-byte header, then the native pointer.
struct FakeWrapper
{
    char header[16] = {};
    // Has to stay directly behind the header: GetCachedPtrFromScriptingWrapper is given nothing
    // but the wrapper's address and finds the pointer by its position.
    void* cachedPtr = nullptr;
};

std::vector<std::string> s_HandleCalls;
// Indexed by handle: 1 is the strong one and 2 the weak one, while 0 stands for no handle.
FakeWrapper* s_HandleTargets[8] = {};

// The handle is a constant, so only one strong handle can be live at a time; a second would
// overwrite the target of the first. The same goes for the weak one.
uint32_t FakeNewStrong(ScriptingObjectPtr object)
{
    s_HandleCalls.push_back("strong");
    s_HandleTargets[1] = reinterpret_cast<FakeWrapper*>(object);
    return 1;
}
uint32_t FakeNewWeak(ScriptingObjectPtr object)
{
    s_HandleCalls.push_back("weak");
    s_HandleTargets[2] = reinterpret_cast<FakeWrapper*>(object);
    return 2;
}
void FakeFree(uint32_t handle)
{
    s_HandleCalls.push_back("free " + std::to_string(handle));
    // Emptied so that asking for the target of a freed handle gives null.
    s_HandleTargets[handle] = nullptr;
}
ScriptingObjectPtr FakeTarget(uint32_t handle)
{
    return reinterpret_cast<ScriptingObjectPtr>(s_HandleTargets[handle]);
}
const ScriptingHandleRuntime kFakeHandleRuntime = {FakeNewStrong, FakeNewWeak, FakeFree, FakeTarget};
} // namespace

TEST_F(ObjectTest, DestroyingAnObjectUnbindsItsWrapperWhileScriptingRuns)
{
    SetScriptingHandleRuntime(&kFakeHandleRuntime);
    s_HandleCalls.clear();
    TestGlobalManager* scriptingManager = Create<TestGlobalManager>();
    // A manager in this slot is what makes scripting count as running; any manager object will do
    // here.
    SetManagerInTable(kManagerScriptAssembly, scriptingManager);

    TestThing* thing = Create<TestThing>();
    FakeWrapper wrapper;
    // Set by hand, in place of the managed side. SetScriptWrapper then takes the strong handle
    // that the destruction has to free.
    wrapper.cachedPtr = thing;
    thing->SetScriptWrapper(reinterpret_cast<ScriptingObjectPtr>(&wrapper));
    EXPECT_EQ(thing->GetScriptWrapperHandle().m_Kind, kScriptingHandleStrong);
    EXPECT_EQ(GetCachedPtrFromScriptingWrapper(reinterpret_cast<ScriptingObjectPtr>(&wrapper)), thing);

    Destroy(thing);
    EXPECT_EQ(wrapper.cachedPtr, nullptr);
    const std::vector<std::string> expected = {"strong", "free 1"};
    EXPECT_EQ(s_HandleCalls, expected);

    // Destroying the manager also empties its slot, so later tests run without scripting again.
    Destroy(scriptingManager);
    EXPECT_FALSE(IsManagerInTable(kManagerScriptAssembly));
    SetScriptingHandleRuntime(nullptr);
}

TEST(ScriptingObjectHandle, AcquireAndReleaseFollowTheHandleKind)
{
    SetScriptingHandleRuntime(&kFakeHandleRuntime);
    s_HandleCalls.clear();
    FakeWrapper wrapper;
    ScriptingObjectPtr managed = reinterpret_cast<ScriptingObjectPtr>(&wrapper);

    ScriptingObjectHandle none;
    // Acquiring for a null object records the requested kind but makes no handle. Neither this
    // call nor the release after it reaches the runtime, so the expected log has no entry for
    // them.
    EXPECT_EQ(ScriptingObjectHandle::Acquire(none, nullptr, kScriptingHandleWeak), ScriptingObjectHandle::kNoHandle);
    EXPECT_EQ(none.m_Kind, kScriptingHandleWeak);
    EXPECT_EQ(none.m_Object, nullptr);
    EXPECT_EQ(ScriptingObjectHandle::Release(none), ScriptingObjectHandle::kNoHandle);
    EXPECT_EQ(none.m_Kind, kScriptingHandleNone);

    ScriptingObjectHandle weak;
    ScriptingObjectHandle::AcquireWeak(weak, managed);
    // A weak record keeps no direct pointer; its target comes from the runtime by handle. A strong
    // record holds the object as well.
    EXPECT_EQ(weak.m_Object, nullptr);
    EXPECT_EQ(ScriptingObjectHandle::GetTarget(weak), managed);
    ScriptingObjectHandle::Release(weak);

    ScriptingObjectHandle strong;
    ScriptingObjectHandle::AcquireStrong(strong, managed);
    EXPECT_EQ(strong.m_Object, managed);
    EXPECT_EQ(ScriptingObjectHandle::GetTarget(strong), managed);
    // Release returns the handle it freed, here the fixed strong handle 1.
    EXPECT_EQ(ScriptingObjectHandle::Release(strong), 1u);
    EXPECT_FALSE(strong.HasHandle());

    const std::vector<std::string> expected = {"weak", "free 2", "strong", "free 1"};
    EXPECT_EQ(s_HandleCalls, expected);
    SetScriptingHandleRuntime(nullptr);
}

TEST(ScriptingObjectHandle, HandleTheRuntimeCannotMakeLeavesNone)
{
    // Both creation functions report failure with handle 0. Free and target stay the logging
    // fakes, so a free of a handle that was never made would show up in s_HandleCalls.
    static const ScriptingHandleRuntime kFailingRuntime = {
        [](ScriptingObjectPtr) -> uint32_t { return 0; }, [](ScriptingObjectPtr) -> uint32_t { return 0; }, FakeFree, FakeTarget};
    SetScriptingHandleRuntime(&kFailingRuntime);
    s_HandleCalls.clear();
    FakeWrapper wrapper;
    ScriptingObjectHandle record;
    EXPECT_EQ(ScriptingObjectHandle::AcquireStrong(record, reinterpret_cast<ScriptingObjectPtr>(&wrapper)),
              ScriptingObjectHandle::kNoHandle);
    EXPECT_FALSE(record.HasHandle());
    EXPECT_EQ(ScriptingObjectHandle::GetTarget(record), nullptr);
    ScriptingObjectHandle::Release(record);
    EXPECT_TRUE(s_HandleCalls.empty());
    SetScriptingHandleRuntime(nullptr);
}

TEST_F(ObjectTest, LookupsStayConsistentWhileTheLoadingThreadRegisters)
{
    // The loading thread registers objects into the map the main thread reads; lookups of the very IDs being
    // registered must find either nothing or the right object.
    constexpr int kCount = 3000;
    // IDs run in steps of 2 from 100000 to 105998, all positive, so they cannot meet run-time IDs.
    constexpr InstanceID kFirstID = 100000;
    std::vector<Object*> loaded(kCount);
    std::atomic<int> published{0};
    std::thread loader(
        [&]
        {
            for (int i = 0; i < kCount; ++i)
            {
                Object* object = Object::CreateByType(TypeOf<TestThingB>(), TypeOf<TestThingB>(), kFirstID + 2 * i,
                                                      kMemBaseObject, kCreateObjectFromLoadingThread);
                Object::RegisterInstanceLocked(object);
                loaded[i] = object;
                // Published only after registration; the release store pairs with the acquire load
                // in the main thread's loop.
                published.store(i + 1, std::memory_order_release);
            }
        });
    int wrong = 0;
    for (int seen = 0; seen < kCount;)
    {
        seen = published.load(std::memory_order_acquire);
        // Looks up the newest published index and the one probably being registered right now.
        // With seen at 10 these are 9 and 10; at 3000 only 2999 is left and the loop ends.
        for (int i = seen > 0 ? seen - 1 : 0; i <= seen && i < kCount; ++i)
        {
            Object* object = InstanceIDToObject(kFirstID + 2 * i);
            // Null is a legal answer while registration is under way. Wrong objects are counted
            // here and checked once after the join.
            if (object != nullptr && object->GetInstanceID() != kFirstID + 2 * i)
                ++wrong;
        }
    }
    // The vector is read only after this point, when the loader can no longer write to it.
    loader.join();
    EXPECT_EQ(wrong, 0);
    for (Object* object : loaded)
    {
        EXPECT_EQ(InstanceIDToObject(object->GetInstanceID()), object);
        DeleteObjectInstance(object);
    }
}
