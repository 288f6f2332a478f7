// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/KorvaEngine/CoreModule/KorvaSynchronizationContext.h"

#include <cstring>
#include <string>
#include <vector>

#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/Tests/CoreModuleTestWorld.h"
#include "Platform/Velmir/BaseLibrary/VelmirBaseLibrary.h"
#include "Platform/Velmir/BaseLibrary/VelmirDelegate.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirInvoke.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirRegistration.h"
#include "Platform/Velmir/VelmirRuntime.h"
#include "Platform/Velmir/VelmirString.h"

namespace CoreModuleTests
{
namespace
{
using KorvaEngine::GetCoreModuleClasses;
using KorvaEngine::KorvaSynchronizationContext;
using KorvaEngine::WorkRequest;

// Exercises the queue of KorvaSynchronizationContext: who may drain it, how much one drain runs,
// and how a wait handle is signalled. Enqueue builds a WorkRequest around a delegate to OnWork and
// puts it on the context's managed queue; a later ExecuteTasks or Exec runs it, and OnWork appends
// the state text to s_Work. The work class comes from a small test assembly that must be opened
// before Enqueue can find the method. SetUp and TearDown reset the current context, so that one
// test does not leave its context to the next.
std::vector<std::string> s_Work;
// The context that OnWork posts to when its text is "again"; a test has to set it before draining
// such a request.
KorvaSynchronizationContext* s_Target = nullptr;
VelmirClass* s_WorkClass = nullptr;

VelmirObject* Invoke(const VelmirMethod* method, void* self, std::initializer_list<void*> arguments)
{
    // An exception from the managed call is reported as a test failure here, so callers check only
    // the result. The argument array belongs to the initializer list and lives until the call
    // expression ends.
    VelmirException* exception = nullptr;
    VelmirObject* result = VelmirRuntimeInvoke(method, self, const_cast<void**>(arguments.begin()), &exception);
    EXPECT_EQ(exception, nullptr);
    return result;
}

void Enqueue(KorvaSynchronizationContext* context, const char* text, VelmirObject* waitHandle = nullptr);

// The callback of the test requests: records its state; "again" queues one more request while the drain runs.
void OnWork(VelmirObject* state)
{
    const std::string text = VelmirStringToUTF8(static_cast<VelmirString*>(state));
    // The text is recorded before the follow-up request is queued, so "again" stands in s_Work
    // ahead of "later".
    s_Work.push_back(text);
    if (text == "again")
        Enqueue(s_Target, "later");
}

void LoadWorkTypes(VelmirImage* image)
{
    s_WorkClass = VelmirImageAddClass(image, {.nameSpace = "Tests", .name = "Work"});
    VelmirClassBuilder(s_WorkClass)
        .Method<&OnWork>("OnWork", VelmirCorlibType(kVelmirCorlibVoid), {{VelmirCorlibType(kVelmirCorlibObject), "state"}},
                         kVelmirMethodAttributePublic | kVelmirMethodAttributeStatic);
}

void Enqueue(KorvaSynchronizationContext* context, const char* text, VelmirObject* waitHandle)
{
    WorkRequest request{};
    // OnWork is registered as a static method, hence the null target of the delegate.
    request.m_DelagateCallback =
        VelmirDelegateCreate(VelmirGetBaseClasses().sendOrPostCallback, nullptr, FindMethod(s_WorkClass, "OnWork", 1));
    request.m_DelagateState = VelmirStringNew(text);
    request.m_WaitHandle = waitHandle;
    // The queue's own runtime class supplies Enqueue. WorkRequest is handed over by the address of
    // the local, unlike object arguments, which are passed as pointers.
    Invoke(FindMethod(VelmirObjectGetClass(context->m_AsyncWorkQueue), "Enqueue", 1), context->m_AsyncWorkQueue, {&request});
}

VelmirObject* Current()
{
    return Invoke(FindMethod(VelmirGetBaseClasses().synchronizationContext, "get_Current", 0), nullptr, {});
}

void SetCurrent(VelmirObject* context)
{
    Invoke(FindMethod(VelmirGetBaseClasses().synchronizationContext, "SetSynchronizationContext", 1), nullptr, {context});
}

KorvaSynchronizationContext* NewContext()
{
    auto* context =
        static_cast<KorvaSynchronizationContext*>(VelmirObjectNew(GetCoreModuleClasses().korvaSynchronizationContext));
    context->Construct();
    return context;
}

class KorvaSynchronizationContextTest : public CoreModuleTest
{
protected:
    void SetUp() override
    {
        // The flag is a function static, so the assembly is registered once per process, however
        // many tests run; opening it is repeated for each test.
        static bool registered = false;
        if (!registered)
        {
            VelmirRegisterAssembly("WorkTests.dll", &LoadWorkTypes);
            registered = true;
        }
        CoreModuleTest::SetUp();
        ASSERT_NE(VelmirDomainAssemblyOpen(VelmirDomainGet(), "WorkTests.dll"), nullptr);
        s_Work.clear();
        // InitializeSynchronizationContext is tested from a state with no context installed.
        SetCurrent(nullptr);
    }
    void TearDown() override
    {
        // SetCurrent invokes a managed method, so it comes before the base class tears its world
        // down.
        SetCurrent(nullptr);
        s_Target = nullptr;
        CoreModuleTest::TearDown();
    }
};
} // namespace

TEST_F(KorvaSynchronizationContextTest, InitializingTwiceInstallsOneContextOfTheMainThread)
{
    KorvaSynchronizationContext::InitializeSynchronizationContext();
    VelmirObject* first = Current();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(VelmirObjectGetClass(first), GetCoreModuleClasses().korvaSynchronizationContext);
    EXPECT_EQ(static_cast<KorvaSynchronizationContext*>(first)->m_MainThreadID, 1);
    KorvaSynchronizationContext::InitializeSynchronizationContext();
    // Comparing the pointers proves that the second call kept the existing context instead of
    // installing an equal one.
    EXPECT_EQ(Current(), first);
}

TEST_F(KorvaSynchronizationContextTest, ExecuteTasksDrainsOnlyAKorvaContextAndOnlyWhatWasQueuedWhenItStarted)
{
    s_Target = NewContext();
    // Queued before any context is current, this request must survive the ExecuteTasks call made
    // under the plain context.
    Enqueue(s_Target, "first");
    // Another context installed: nothing runs.
    VelmirObject* plain = VelmirObjectNew(VelmirGetBaseClasses().synchronizationContext);
    SetCurrent(plain);
    KorvaSynchronizationContext::ExecuteTasks();
    EXPECT_TRUE(s_Work.empty());

    SetCurrent(s_Target);
    Enqueue(s_Target, "again");
    KorvaSynchronizationContext::ExecuteTasks();
    // The queue held "first" and "again" when the drain began. Running "again" added "later",
    // which stays queued until the next ExecuteTasks.
    EXPECT_EQ(s_Work, (std::vector<std::string>{"first", "again"}));
    KorvaSynchronizationContext::ExecuteTasks();
    EXPECT_EQ(s_Work, (std::vector<std::string>{"first", "again", "later"}));
    // With the queue empty a further call runs nothing, so the count stays at 3.
    KorvaSynchronizationContext::ExecuteTasks();
    EXPECT_EQ(s_Work.size(), 3u);
}

TEST_F(KorvaSynchronizationContextTest, ARequestSetsItsWaitHandleAfterTheCallback)
{
    s_Target = NewContext();
    VelmirObject* handle = VelmirObjectNew(VelmirGetBaseClasses().manualResetEvent);
    // The event starts unsignalled, so the wait below can succeed only if running the request set
    // it.
    bool initiallySet = false;
    Invoke(FindMethod(VelmirGetBaseClasses().manualResetEvent, ".ctor", 1), handle, {&initiallySet});
    Enqueue(s_Target, "signalled", handle);
    // Exec is called on the object directly and works although SetUp left no current context.
    s_Target->Exec();
    EXPECT_EQ(s_Work, (std::vector<std::string>{"signalled"}));
    // A timeout of zero makes WaitOne return at once: true if the event is set, false otherwise,
    // with no risk of hanging the test.
    int32_t zero = 0;
    VelmirObject* waited = Invoke(FindMethod(VelmirGetBaseClasses().manualResetEvent, "WaitOne", 1), handle, {&zero});
    ASSERT_NE(waited, nullptr);
    EXPECT_TRUE(*static_cast<bool*>(VelmirObjectUnbox(waited)));
}
} // namespace CoreModuleTests
