// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "Runtime/BaseClasses/PersistentObjectStore.h"
#include "Runtime/BaseClasses/ScriptingObjectHandle.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Scripting/ScriptingManagerHooks.h"
#include "Runtime/Scripting/ScriptingWrapper.h"
#include "Runtime/Scripting/Tests/ScriptingTestWorld.h"
#include "Runtime/Serialize/Scripting/ScriptingBinaryHandlers.h"
#include "Runtime/Serialize/Transfer/TransferFlags.h"
#include "Runtime/Testing/LogCapture.h"

namespace ScriptingTests
{
namespace
{
// Exercises the two-way link between a native object and its managed wrapper: the wrapper carries
// the native pointer, and the object carries a handle to the wrapper. The fixture starts the
// runtime and its classes, and objects made with Create are destroyed before the runtime stops.
// The tests follow the link from creation and lookup by instance ID through destruction, attaching
// and racing threads, and then use handles on their own. The constructor test shares the record
// behind GetProbeRecord with the managed constructor, which counts its runs there and raises while
// the flag is set.
class ScriptingWrapper : public ScriptingTest
{
};

TEST_F(ScriptingWrapper, NativeObjectHasOneWrapperPointingBackAtIt)
{
    ScriptingThing* thing = Create<ScriptingThing>();
    ScriptingObjectPtr wrapper = GetOrCreateScriptingWrapper(thing);
    ASSERT_NE(wrapper, nullptr);
    EXPECT_EQ(ScriptingObjectGetClass(wrapper), C().thing);
    EXPECT_EQ(GetCachedPtrFromScriptingWrapper(wrapper), thing);
    EXPECT_EQ(GetInstanceIDFromScriptingWrapper(wrapper), thing->GetInstanceID());
    EXPECT_EQ(thing->GetScriptWrapperHandle().m_Kind, kScriptingHandleStrong);
    // The collection comes between creating and looking up, so the checks after it show that the
    // strong handle kept the same wrapper in place.
    ScriptingCollectGarbage();
    EXPECT_EQ(GetOrCreateScriptingWrapper(thing), wrapper);
    EXPECT_EQ(ScriptingWrapperForInstanceID(thing->GetInstanceID()), wrapper);
}

// Answers every lookup that reaches the persistent store with one object, and counts the two kinds of lookup.
class OneObjectStore : public IPersistentObjectStore
{
public:
    explicit OneObjectStore(Object* object) : m_Object(object) {}
    Object* LoadObject(InstanceID) override
    {
        ++m_Loads;
        return m_Object;
    }
    // Nothing counts as being loaded, so an object comes out of this store only through the two
    // counted calls.
    Object* FindObjectBeingLoaded(InstanceID) override { return nullptr; }
    Object* FindOrLoadObjectThreaded(InstanceID, int) override
    {
        ++m_ThreadedLoads;
        return m_Object;
    }
    bool IsObjectAvailable(InstanceID) override { return true; }
    void MakeObjectUnpersistent(InstanceID, int) override {}
    LocalFileReference InstanceIDToFileReference(InstanceID) override { return {}; }
    InstanceID FileReferenceToInstanceID(const LocalFileReference&) override { return kInstanceIDNone; }
    InstanceID PathAndLocalIDToInstanceID(const char*, int64_t) override { return kInstanceIDNone; }

    // Borrowed, not owned: the fixture's list destroys the object, and the store must not outlive
    // it.
    Object* m_Object;
    int m_Loads = 0;
    int m_ThreadedLoads = 0;
};

// A stored reference resolves to the wrapper of its object: a live object straight from the instance-ID map; a
// stored one through a main-thread load, or, in a read of a serialized file, through the store's threaded lookup.
TEST_F(ScriptingWrapper, StoredReferencesResolveToWrappersByTheirReadMode)
{
    ScriptingThing* live = Create<ScriptingThing>();
    ScriptingThing* stored = Create<ScriptingThing>();
    OneObjectStore store(stored);
    IPersistentObjectStore* previous = GetPersistentObjectStore();
    SetPersistentObjectStore(&store);
    const InstanceID notInMemory = 1000; // a positive ID: an object of a serialized file

    for (TransferFlags flags : {kNoTransferFlags, kTransferOnLoadingThread})
    {
        EXPECT_EQ(InstanceIDToScriptingObject(kInstanceIDNone, C().thing, flags), nullptr);
        EXPECT_EQ(InstanceIDToScriptingObject(live->GetInstanceID(), C().thing, flags), GetOrCreateScriptingWrapper(live));
        // The store answers with the same object whatever ID it is asked for, so ID 1000 leads to
        // the wrapper of the stored object although that object has another ID.
        EXPECT_EQ(InstanceIDToScriptingObject(notInMemory, C().thing, flags), GetOrCreateScriptingWrapper(stored));
    }
    // Of the six lookups only the two for ID 1000 reach the store, one in each read mode, which
    // gives one plain and one threaded load. A higher count would mean that the null ID or the
    // live object had gone to the store too.
    EXPECT_EQ(store.m_Loads, 1);
    EXPECT_EQ(store.m_ThreadedLoads, 1);
    // The store is a local of this test, so the global pointer has to be put back before it goes
    // out of scope. The checks above are all EXPECT, which carry on after a failure and so cannot
    // skip this line.
    SetPersistentObjectStore(previous);
}

TEST_F(ScriptingWrapper, NativeSubclassWithoutClassOfItsOwnGetsTheNearestBaseClass)
{
    ScriptingThingChild* child = Create<ScriptingThingChild>();
    ScriptingObjectPtr wrapper = GetOrCreateScriptingWrapper(child);
    ASSERT_NE(wrapper, nullptr);
    EXPECT_EQ(ScriptingObjectGetClass(wrapper), C().thing);
    // Only the managed class comes from the base type; the pointer still names the child object
    // itself.
    EXPECT_EQ(GetCachedPtrFromScriptingWrapper(wrapper), static_cast<Object*>(child));
}

TEST_F(ScriptingWrapper, DestroyedObjectLeavesItsWrapperWithNullPointerAndInstanceID0)
{
    ScriptingThing* thing = Create<ScriptingThing>();
    ScriptingObjectPtr wrapper = GetOrCreateScriptingWrapper(thing);
    // The ID has to be read now, since the native object is gone after Destroy while the wrapper
    // can still be asked.
    const InstanceID id = thing->GetInstanceID();
    Destroy(thing);
    EXPECT_EQ(GetCachedPtrFromScriptingWrapper(wrapper), nullptr);
    EXPECT_EQ(GetInstanceIDFromScriptingWrapper(wrapper), kInstanceIDNone);
    // The old ID must not lead back to the wrapper that is still in memory, and the null ID and a
    // null wrapper are valid input that yields nothing.
    EXPECT_EQ(ScriptingWrapperForInstanceID(id), nullptr);
    EXPECT_EQ(ScriptingWrapperForInstanceID(kInstanceIDNone), nullptr);
    EXPECT_EQ(GetInstanceIDFromScriptingWrapper(nullptr), kInstanceIDNone);
}

TEST_F(ScriptingWrapper, NoWrapperForScriptBehavioursNullObjectsOrUnmappedTypes)
{
    // This class returns true from SkipsAutomaticScriptWrapper, so asking for its wrapper must not
    // create one.
    EXPECT_EQ(GetOrCreateScriptingWrapper(Create<ScriptingTestScriptBehaviour>()), nullptr);
    EXPECT_EQ(GetOrCreateScriptingWrapper(nullptr), nullptr);
    // Without the hooks there is no class lookup, so a type that is wrapped in the other tests
    // counts as unmapped here.
    SetScriptingManagerHooks(nullptr);
    ScriptingThing* thing = Create<ScriptingThing>();
    EXPECT_EQ(GetOrCreateScriptingWrapper(thing), nullptr);
    // A refused request must leave no handle behind, or the object would look as if it were
    // wrapped.
    EXPECT_FALSE(thing->GetScriptWrapperHandle().HasHandle());
}

TEST_F(ScriptingWrapper, AttachKeepsTheFirstLiveWrapper)
{
    ScriptingThing* thing = Create<ScriptingThing>();
    ScriptingObjectPtr first = ScriptingInstantiateObject(C().thing);
    ScriptingObjectPtr second = ScriptingInstantiateObject(C().thing);
    EXPECT_EQ(AttachScriptingWrapper(first, thing), first);
    // The object already has a live wrapper, so the call returns that one instead of its argument.
    // The losing wrapper is never linked and its pointer stays null, so callers must go on with
    // the returned wrapper.
    EXPECT_EQ(AttachScriptingWrapper(second, thing), first);
    EXPECT_EQ(GetCachedPtrFromScriptingWrapper(first), thing);
    EXPECT_EQ(GetCachedPtrFromScriptingWrapper(second), nullptr);
    EXPECT_EQ(GetOrCreateScriptingWrapper(thing), first);
}

TEST_F(ScriptingWrapper, ThreadsRacingToWrapOneObjectGetTheSameWrapper)
{
    ScriptingThing* thing = Create<ScriptingThing>();
    // Each thread writes a slot of its own and the slots are read only after both joins, so they
    // need no lock.
    ScriptingObjectPtr seen[2] = {};
    std::atomic<int> ready{0};
    auto wrap = [&](int index)
    {
        // A thread the runtime did not start has to be attached before it touches managed objects.
        ScriptingThreadAttach(ScriptingGetCurrentDomain());
        // Both threads count themselves in and then wait for the other, so that neither has
        // finished wrapping before the second one starts.
        ready.fetch_add(1);
        while (ready.load() < 2)
            std::this_thread::yield();
        seen[index] = GetOrCreateScriptingWrapper(thing);
    };
    std::thread first(wrap, 0);
    std::thread second(wrap, 1);
    first.join();
    second.join();
    ASSERT_NE(seen[0], nullptr);
    EXPECT_EQ(seen[0], seen[1]);
    EXPECT_EQ(GetOrCreateScriptingWrapper(thing), seen[0]);
    EXPECT_EQ(GetCachedPtrFromScriptingWrapper(seen[0]), thing);
}

TEST_F(ScriptingWrapper, ConstructorRunsOnRequestAndItsExceptionIsHandedBackOrLogged)
{
    ScriptingThing* thing = Create<ScriptingThing>();
    ScriptingExceptionPtr exception = nullptr;
    ScriptingObjectPtr wrapper = CreateScriptingWrapperWithConstructor(C().thing, thing, &exception);
    EXPECT_EQ(exception, nullptr);
    EXPECT_EQ(GetOrCreateScriptingWrapper(thing), wrapper);
    // Still one run: the lookup just above found the wrapper already attached and ran no
    // constructor.
    EXPECT_EQ(GetProbeRecord().calls, 1);

    GetProbeRecord().flag = true; // the constructor raises from now on
    LogCapture log;
    ScriptingThing* other = Create<ScriptingThing>();
    ScriptingObjectPtr raised = CreateScriptingWrapperWithConstructor(C().thing, other, &exception);
    // A raising constructor does not cost the object its wrapper; the caller gets both the wrapper
    // and the exception, and nothing is logged because the exception was handed back.
    EXPECT_NE(raised, nullptr);
    ASSERT_NE(exception, nullptr);
    EXPECT_TRUE(Records().empty());

    // This call has no place to hand an exception back to, so the same failure ends up in the log
    // instead.
    ScriptingRunDefaultConstructor(raised);
    ASSERT_EQ(Records().size(), 1u);
    EXPECT_EQ(Records()[0].message, "ArgumentException: constructor failed");
    EXPECT_EQ(Records()[0].instanceID, kInstanceIDNone);
    ScriptingRunDefaultConstructor(nullptr);
    // One run for the first object, one for the second and one for the explicit call make three;
    // runs that raise count, and the null wrapper adds none.
    EXPECT_EQ(GetProbeRecord().calls, 3);
}

TEST_F(ScriptingWrapper, HandleWrapperIsMadeOnceForANativeRecord)
{
    // The record is no engine object, so the handle that remembers its wrapper has to be kept
    // beside its data.
    struct NativeRecord
    {
        int32_t value = 5;
        ScriptingObjectHandle handle;
    } record;
    ScriptingObjectPtr wrapper = GetOrCreateHandleWrapper(record.handle, &record, C().rectOffset);
    ASSERT_NE(wrapper, nullptr);
    EXPECT_EQ(GetCachedPtrFromScriptingWrapper(wrapper), &record);
    EXPECT_EQ(GetOrCreateHandleWrapper(record.handle, &record, C().rectOffset), wrapper);
    // An emptied handle no longer remembers the wrapper, so the next request has to make a new one
    // for the same record.
    ScriptingObjectHandle::Release(record.handle);
    ScriptingObjectPtr again = GetOrCreateHandleWrapper(record.handle, &record, C().rectOffset);
    EXPECT_NE(again, wrapper);
    ScriptingObjectHandle::Release(record.handle);
}

TEST_F(ScriptingWrapper, HandlesOfEachKindOverTheRuntime)
{
    ScriptingObjectPtr object = ScriptingInstantiateObject(C().probe);

    ScriptingObjectHandle none;
    EXPECT_EQ(ScriptingObjectHandle::Acquire(none, nullptr, kScriptingHandleStrong), ScriptingObjectHandle::kNoHandle);
    // The kind is recorded even though no handle was made for null, so the kind alone does not
    // tell whether a handle exists. Release sets it back.
    EXPECT_EQ(none.m_Kind, kScriptingHandleStrong);
    EXPECT_EQ(none.m_Object, nullptr);
    EXPECT_EQ(ScriptingObjectHandle::Release(none), ScriptingObjectHandle::kNoHandle);
    EXPECT_EQ(none.m_Kind, kScriptingHandleNone);

    ScriptingObjectHandle weak;
    const uint64_t weakNumber = ScriptingObjectHandle::AcquireWeak(weak, object);
    EXPECT_NE(weakNumber, ScriptingObjectHandle::kNoHandle);
    // Only a strong handle caches the object pointer. A weak one does not keep its object alive,
    // so a cached pointer could go stale, and the target is asked of the runtime each time.
    EXPECT_EQ(weak.m_Object, nullptr);
    EXPECT_EQ(ScriptingObjectHandle::GetTarget(weak), object);
    EXPECT_EQ(ScriptingObjectHandle::GetTargetOfHandle(weakNumber), object);
    EXPECT_EQ(ScriptingObjectHandle::Release(weak), weakNumber);
    // Release returned the number it freed, and that number must no longer resolve although the
    // object itself is still in use.
    EXPECT_EQ(ScriptingObjectHandle::GetTargetOfHandle(weakNumber), nullptr);

    ScriptingObjectHandle strong;
    ScriptingObjectHandle::AcquireStrong(strong, object);
    EXPECT_EQ(strong.m_Object, object);
    EXPECT_EQ(ScriptingObjectHandle::GetTarget(strong), object);
    ScriptingObjectHandle::FreeHandle(strong);
    EXPECT_TRUE(strong.HasHandle()); // the record itself is left as it was
    // The number left in the record now names a freed handle and resolves to null, as the released
    // weak one did.
    EXPECT_EQ(ScriptingObjectHandle::GetTargetOfHandle(strong.m_Handle), nullptr);
}
} // namespace
} // namespace ScriptingTests
