// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/PreloadManager/AsyncOperation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/BaseClasses/Tests/ObjectTestWorld.h"
#include "Runtime/Export/NativeRelease/NativeObjectRelease.h"

namespace
{
// One log shared by all the fakes, so comparing it whole checks the order of the calls as well as
// their number.
std::vector<std::string> s_Calls;

// A done operation with nothing to do but the completion protocol.
class FinishedOperation : public AsyncOperation
{
public:
    FinishedOperation() : AsyncOperation(kMemDefault) {}
    // Runs before the base destructor, so "destroyed" is logged ahead of the handle that the base
    // class frees.
    ~FinishedOperation() override { s_Calls.push_back("destroyed"); }
    bool IsDone() const override { return true; }
    float GetProgress() const override { return 1.0f; }
};

void Continue(Object* context, void* userData)
{
    // Reads the context without a null check, relying on InvokeCoroutine to call it only with a
    // live object.
    s_Calls.push_back(std::string("continue ") + static_cast<const char*>(userData) + " " +
                      std::to_string(context->GetInstanceID()));
}

void Cleanup(void* userData)
{
    s_Calls.push_back(std::string("cleanup ") + static_cast<const char*>(userData));
}

// A scripting runtime with one managed object behind handle 7.
VelmirObject* const kWrapper = reinterpret_cast<VelmirObject*>(uintptr_t(0x1000));
// The two creating functions answer different numbers, so "free handle 7" in the log shows that
// the first one made the handle.
const ScriptingHandleRuntime kHandleRuntime = {
    [](ScriptingObjectPtr) -> uint32_t { return 7; },
    [](ScriptingObjectPtr) -> uint32_t { return 8; },
    [](uint32_t handle) { s_Calls.push_back("free handle " + std::to_string(handle)); },
    [](uint32_t) -> ScriptingObjectPtr { return kWrapper; },
};

void RecordCompletionEvent(ScriptingObjectPtr wrapper)
{
    // Compares addresses only; the wrapper is a made-up pointer and must not be dereferenced.
    s_Calls.push_back(wrapper == kWrapper ? "InvokeCompletionEvent" : "InvokeCompletionEvent on another object");
}

class AsyncOperationTest : public testing::Test
{
protected:
    void SetUp() override
    {
        s_Calls.clear();
        SetScriptingHandleRuntime(&kHandleRuntime);
        SetAsyncOperationCompletionEventFunction(&RecordCompletionEvent);
        m_Operation = KORVA_NEW(FinishedOperation, kMemDefault)();
    }
    void TearDown() override
    {
        // Null when a test has given up the last reference itself.
        if (m_Operation != nullptr)
            m_Operation->Release();
        // The hooks go after the Release, because the destructor may still free a handle through
        // the runtime.
        SetAsyncOperationCompletionEventFunction(nullptr);
        SetScriptingHandleRuntime(nullptr);
    }

    FinishedOperation* m_Operation = nullptr;
    char m_UserData[8] = "coro";
};

TEST_F(AsyncOperationTest, DefaultsAskNothingOfAnOperation)
{
    EXPECT_EQ(m_Operation->GetPriority(), 0);
    m_Operation->SetPriority(9);
    // The base setter ignores its value, so the 9 is lost and the priority stays 0.
    EXPECT_EQ(m_Operation->GetPriority(), 0);
    EXPECT_TRUE(m_Operation->GetAllowSceneActivation());
    m_Operation->SetAllowSceneActivation(false);
    EXPECT_TRUE(m_Operation->GetAllowSceneActivation());
}

TEST_F(AsyncOperationTest, CompletionContinuesTheCoroutineOnceThenCleansUp)
{
    TestThing* context = CreateTestObject<TestThing>();
    m_Operation->SetCoroutineCallback(&Continue, context, m_UserData, &Cleanup);
    m_Operation->InvokeCoroutine();
    m_Operation->InvokeCoroutine(); // the callback fires at most once
    EXPECT_EQ(s_Calls, (std::vector<std::string>{"continue coro " + std::to_string(context->GetInstanceID()), "cleanup coro"}));
    DeleteObjectInstance(context);
}

TEST_F(AsyncOperationTest, ADestroyedContextGetsOnlyTheCleanUp)
{
    TestThing* context = CreateTestObject<TestThing>();
    m_Operation->SetCoroutineCallback(&Continue, context, m_UserData, &Cleanup);
    // Deleted before completion, so the lookup by instance ID finds nothing; the clean-up must
    // still run to free the user data.
    DeleteObjectInstance(context);
    m_Operation->InvokeCoroutine();
    EXPECT_EQ(s_Calls, std::vector<std::string>{"cleanup coro"});
}

TEST_F(AsyncOperationTest, ADetachedCoroutineHearsNothing)
{
    TestThing* context = CreateTestObject<TestThing>();
    m_Operation->SetCoroutineCallback(&Continue, context, m_UserData, &Cleanup);
    // Storing nulls replaces the callbacks without calling them, and both calls below then find no
    // callback.
    m_Operation->SetCoroutineCallback(nullptr, nullptr, nullptr, nullptr);
    m_Operation->InvokeCoroutine();
    m_Operation->CleanupCoroutine();
    EXPECT_TRUE(s_Calls.empty());
    DeleteObjectInstance(context);
}

TEST_F(AsyncOperationTest, DroppingRunsTheCleanUpOnce)
{
    // A null context is enough here, since CleanupCoroutine does not look the context up.
    m_Operation->SetCoroutineCallback(&Continue, nullptr, m_UserData, &Cleanup);
    m_Operation->CleanupCoroutine();
    m_Operation->CleanupCoroutine();
    // Completing after the drop finds neither a callback nor a handle, so the log does not grow.
    m_Operation->InvokeCoroutine();
    EXPECT_EQ(s_Calls, std::vector<std::string>{"cleanup coro"});
}

TEST_F(AsyncOperationTest, CompletionTellsTheManagedObjectAndLetsGoOfIt)
{
    m_Operation->SetScriptingObject(kWrapper);
    EXPECT_TRUE(m_Operation->HasScriptingObject());
    // No coroutine is attached: the managed event does not depend on one. The handle is freed
    // second, so the object is still held during the event.
    m_Operation->InvokeCoroutine();
    EXPECT_FALSE(m_Operation->HasScriptingObject());
    EXPECT_EQ(s_Calls, (std::vector<std::string>{"InvokeCompletionEvent", "free handle 7"}));
}

TEST_F(AsyncOperationTest, TheManagedWrappersReleaseDropsItsHandleAndItsReference)
{
    m_Operation->SetScriptingObject(kWrapper);
    // Brings the count from 1 to 2; the script's release takes it back to 1, which leaves the
    // fixture's own reference.
    m_Operation->AddRef(); // the wrapper's reference
    ReleaseAsyncOperationFromScript(m_Operation);
    EXPECT_EQ(s_Calls, std::vector<std::string>{"free handle 7"});
    EXPECT_EQ(m_Operation->GetRefCount(), 1);

    // Attached again so that the destructor has a handle to free.
    m_Operation->SetScriptingObject(kWrapper);
    m_Operation->Release(); // the last reference: the destructor lets go of the handle
    // Keeps TearDown from releasing the destroyed operation.
    m_Operation = nullptr;
    // The first entry is left from the script's release; the other two come from the destruction,
    // derived class first and then the base.
    EXPECT_EQ(s_Calls, (std::vector<std::string>{"free handle 7", "destroyed", "free handle 7"}));
}
} // namespace
