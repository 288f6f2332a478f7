// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "Runtime/BaseClasses/ScriptingObjectHandle.h"
#include "Runtime/Export/NativeRelease/NativeObjectRelease.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Threads/SharedObject.h"

namespace
{
const char* const kUndisposedGroupError = "Culling group was not disposed. You have to call Dispose explicitly from the main "
                                          "thread. This will likely result in a crash.";

// The scripting runtime's handle calls, recording which handles were freed.
std::vector<uint32_t> s_FreedHandles;
uint32_t FakeNewHandle(ScriptingObjectPtr)
{
    // A fixed value, so the first test can look for exactly 41 among the freed handles.
    return 41;
}
void FakeFreeHandle(uint32_t handle)
{
    s_FreedHandles.push_back(handle);
}
ScriptingObjectPtr FakeHandleTarget(uint32_t)
{
    return nullptr;
}
// The same fake fills both creation slots, so either kind of new handle is 41.
const ScriptingHandleRuntime kFakeHandleRuntime = {&FakeNewHandle, &FakeNewHandle, &FakeFreeHandle, &FakeHandleTarget};

// What an asynchronous operation offers its managed wrapper: a shared reference count and a handle.
class OperationStandIn : public ThreadSharedObject<OperationStandIn>
{
public:
    explicit OperationStandIn(int* destroyed) : SharedObject(kMemTest), m_Destroyed(destroyed) {}
    // The counter belongs to the test and must outlive the operation.
    ~OperationStandIn() override { ++*m_Destroyed; }

    void ReleaseManagedHandle()
    {
        // Without this check an operation that never had a wrapper would also reach the handle
        // release; the second test expects no freed handle in that case.
        if (m_ManagedHandle.HasHandle())
            ScriptingObjectHandle::Release(m_ManagedHandle);
    }

    ScriptingObjectHandle m_ManagedHandle;

private:
    int* m_Destroyed;
};

// A culling group whose destructor leaves its system's list of groups.
class CullingGroupStandIn
{
public:
    explicit CullingGroupStandIn(std::vector<CullingGroupStandIn*>* groups) : m_Groups(groups) { m_Groups->push_back(this); }
    // Makes destruction visible as a missing list entry; the list must therefore outlive the
    // group.
    ~CullingGroupStandIn() { std::erase(*m_Groups, this); }

private:
    std::vector<CullingGroupStandIn*>* m_Groups;
};

class NativeObjectRelease : public testing::Test
{
protected:
    void SetUp() override
    {
        // The record is shared by the whole process, so frees from an earlier test have to be
        // dropped first.
        s_FreedHandles.clear();
        SetScriptingHandleRuntime(&kFakeHandleRuntime);
    }
    // The runtime is installed globally; resetting it keeps the fakes from serving tests outside
    // this fixture.
    void TearDown() override { SetScriptingHandleRuntime(nullptr); }
};
} // namespace

TEST_F(NativeObjectRelease, OperationHeldElsewhereLosesOneReferenceAndItsManagedHandle)
{
    int destroyed = 0;
    OperationStandIn* operation = KORVA_NEW(OperationStandIn, kMemTest)(&destroyed);
    operation->AddRef(); // the loading queue's reference
    int managedObject = 0;
    ScriptingObjectHandle::AcquireStrong(operation->m_ManagedHandle, reinterpret_cast<ScriptingObjectPtr>(&managedObject));
    // One reference from creation, which stands for the wrapper's, and one from AddRef.
    ASSERT_EQ(operation->GetRefCount(), 2);

    ReleaseAsyncOperationFromScript(operation);

    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(operation->GetRefCount(), 1);
    EXPECT_FALSE(operation->m_ManagedHandle.HasHandle());
    EXPECT_EQ(s_FreedHandles, std::vector<uint32_t>{41});

    operation->Release();
    EXPECT_EQ(destroyed, 1);
}

TEST_F(NativeObjectRelease, OperationWithoutManagedHandleOnlyDropsTheReference)
{
    int destroyed = 0;
    OperationStandIn* operation = KORVA_NEW(OperationStandIn, kMemTest)(&destroyed);

    ReleaseAsyncOperationFromScript(operation);

    EXPECT_EQ(destroyed, 1);
    EXPECT_TRUE(s_FreedHandles.empty());
    ReleaseAsyncOperationFromScript<OperationStandIn>(nullptr); // ignored
}

TEST_F(NativeObjectRelease, DisposedGroupLeavesItsSystemWithoutError)
{
    std::vector<CullingGroupStandIn*> groups;
    // Allocated under kMemCulling because DisposeCullingGroup frees the memory under that label.
    CullingGroupStandIn* group = KORVA_NEW(CullingGroupStandIn, kMemCulling)(&groups);
    LogCapture log;

    DisposeCullingGroup(group);
    DisposeCullingGroup<CullingGroupStandIn>(nullptr);

    EXPECT_TRUE(groups.empty());
    EXPECT_EQ(log.Text(), "");
}

TEST_F(NativeObjectRelease, UndisposedGroupLogsOnceOnTheFinalizerThreadAndIsFreedOnTheMainThread)
{
    std::vector<CullingGroupStandIn*> groups;
    CullingGroupStandIn* group = KORVA_NEW(CullingGroupStandIn, kMemCulling)(&groups);
    LogCapture log;

    std::thread finalizer([group] { FinalizeUndisposedCullingGroup(group); });
    // Joining first guarantees that the finalizer's logging and queueing are finished before the
    // checks below.
    finalizer.join();

    // Reported at once, but the system's list is left alone until the main thread gets to it.
    const std::string text = log.Text();
    const size_t first = text.find(kUndisposedGroupError);
    ASSERT_NE(first, std::string::npos);
    // Searching on from just past the first match shows that the error was logged only once.
    EXPECT_EQ(text.find(kUndisposedGroupError, first + 1), std::string::npos);
    EXPECT_EQ(groups.size(), 1u);

    // Runs the queued callback, which destroys the group on this thread and then deletes itself.
    TriggerEndOfFrameCallbacks();
    EXPECT_TRUE(groups.empty());
    TriggerEndOfFrameCallbacks(); // nothing is left queued for the next frame
    EXPECT_TRUE(groups.empty());
}
