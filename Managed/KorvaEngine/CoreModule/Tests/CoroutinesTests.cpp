// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/KorvaEngine/CoreModule/Coroutines.h"

#include <cstring>
#include <string>
#include <vector>

#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/ScriptBehaviour.h"
#include "Managed/KorvaEngine/CoreModule/Tests/CoreModuleTestWorld.h"
#include "Platform/Velmir/BaseLibrary/VelmirBaseLibrary.h"
#include "Platform/Velmir/BaseLibrary/VelmirDelegate.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirGC.h"
#include "Platform/Velmir/VelmirInternalCall.h"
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

std::vector<std::string> s_CoroutinesCalls;
float s_Realtime = 0.0f;
// Counts reads of the yield condition, to show that one step polls it once.
int s_KeepWaitingPolls = 0;

float Realtime()
{
    return s_Realtime;
}

// Notes only whether the pointer was set, since an address changes from run to run and could not
// be compared with fixed text.
void ReleaseCoroutine(void* record)
{
    s_CoroutinesCalls.push_back(record != nullptr ? "ReleaseCoroutine set" : "ReleaseCoroutine zero");
}

void InternalDestroy(void* operation)
{
    s_CoroutinesCalls.push_back(operation != nullptr ? "InternalDestroy set" : "InternalDestroy zero");
}

void Log(int32_t type, VelmirString* message, KorvaEngine::Object*)
{
    s_CoroutinesCalls.push_back("log " + std::to_string(type) + " " + VelmirStringToUTF8(message));
}

// Tells a call that received its operation from one where the argument got lost on the way through
// the delegate.
void OnOperationDone(KorvaEngine::AsyncOperation* operation)
{
    s_CoroutinesCalls.push_back(operation != nullptr ? "completed" : "completed without operation");
}

// A yield condition that stops waiting after a number of polls.
struct CountdownInstruction : KorvaEngine::ScriptedYieldInstruction
{
    int32_t m_Remaining;
    bool get_keepWaiting()
    {
        ++s_KeepWaitingPolls;
        // The old value is compared and then lowered: starting at 2, the polls answer true, true,
        // false and leave -1.
        return m_Remaining-- > 0;
    }
};

// An enumerator over a count.
struct CountingEnumerator : VelmirObject
{
    int32_t m_Left;
    bool MoveNext() { return m_Left-- > 0; }
    // Completes the enumerator interface; the tests step this type through MoveNext alone.
    VelmirObject* get_Current() { return nullptr; }
    void Reset() {}
};

// A receiver of calls by name: one private method without parameters, one public taking an int.
struct Receiver : VelmirObject
{
    void Hidden() { s_CoroutinesCalls.push_back("Hidden"); }
    int32_t Take(int32_t value)
    {
        s_CoroutinesCalls.push_back("Take " + std::to_string(value));
        // The result differs from the argument, so a returned 5 for a passed 4 proves that both
        // made it through the call.
        return value + 1;
    }
};

// These handles are filled by LoadCoroutineTestTypes and stay null until the test assembly has
// been opened.
VelmirClass* s_Receiver = nullptr;
VelmirClass* s_Countdown = nullptr;
VelmirClass* s_Counting = nullptr;
VelmirClass* s_CallbackType = nullptr;
VelmirClass* s_Callbacks = nullptr;

// Called by the loader when the test assembly opens. It uses classes of the core module as parent
// and parameter types, so that assembly has to be open already; the base SetUp sees to it.
void LoadCoroutineTestTypes(VelmirImage* image)
{
    const VelmirType* voidType = VelmirCorlibType(kVelmirCorlibVoid);
    const VelmirType* boolType = VelmirCorlibType(kVelmirCorlibBoolean);
    const VelmirType* objectType = VelmirCorlibType(kVelmirCorlibObject);
    const VelmirType* operationType = VelmirClassGetType(GetCoreModuleClasses().asyncOperation);
    // The size has to be that of the C++ struct, or an allocated object would have no room for
    // m_Remaining.
    s_Countdown = VelmirImageAddClass(image, {.nameSpace = "Tests",
                                              .name = "Countdown",
                                              .parent = GetCoreModuleClasses().scriptedYieldInstruction,
                                              .size = sizeof(CountdownInstruction)});
    // The getter is registered as virtual so that stepping code inherited from the parent class
    // reaches this version of the condition.
    VelmirClassBuilder(s_Countdown)
        .Method<&CountdownInstruction::get_keepWaiting>("get_keepWaiting", boolType, {},
                                                        kVelmirMethodAttributePublic | kVelmirMethodAttributeVirtual);
    s_Counting = VelmirImageAddClass(image, {.nameSpace = "Tests", .name = "Counting", .size = sizeof(CountingEnumerator)});
    // Declaring the interface is what lets InvokeMoveNext step this type, which shares no
    // enumerator base class with the yield instructions.
    VelmirClassBuilder(s_Counting)
        .Method<&CountingEnumerator::MoveNext>("MoveNext", boolType, {})
        .Method<&CountingEnumerator::get_Current>("get_Current", objectType, {})
        .Method<&CountingEnumerator::Reset>("Reset", voidType, {})
        .Implements(VelmirGetBaseClasses().iEnumerator);
    const VelmirType* intType = VelmirCorlibType(kVelmirCorlibInt32);
    s_Receiver = VelmirImageAddClass(image, {.nameSpace = "Tests", .name = "Receiver", .size = sizeof(Receiver)});
    // Hidden is private only in these attributes, since the C++ struct leaves it public. The
    // attributes are what a lookup by reflection sees.
    VelmirClassBuilder(s_Receiver)
        .Method<&Receiver::Hidden>("Hidden", voidType, {}, kVelmirMethodAttributePrivate | kVelmirMethodAttributeHideBySig)
        .Method<&Receiver::Take>("Take", intType, {{intType, "value"}});
    // The delegate's signature matches that of OnOperationDone below, so one can be bound to the
    // other.
    s_CallbackType = VelmirDelegateTypeRegister(image, {.nameSpace = "Tests", .name = "OperationDone"}, voidType,
                                                {{operationType, "operation"}});
    // No size is given, because the class only carries a static method and no test creates an
    // instance.
    s_Callbacks = VelmirImageAddClass(image, {.nameSpace = "Tests", .name = "Callbacks"});
    VelmirClassBuilder(s_Callbacks)
        .Method<&OnOperationDone>("OnOperationDone", voidType, {{operationType, "operation"}},
                                  kVelmirMethodAttributePublic | kVelmirMethodAttributeStatic);
}

class CoroutinesTest : public CoreModuleTest
{
protected:
    void SetUp() override
    {
        // The assembly is registered once per process, while opening it is repeated for each test
        // because each one starts a new domain.
        static bool registered = false;
        if (!registered)
        {
            VelmirRegisterAssembly("CoroutineTests.dll", &LoadCoroutineTestTypes);
            registered = true;
        }
        CoreModuleTest::SetUp();
        ASSERT_NE(VelmirDomainAssemblyOpen(VelmirDomainGet(), "CoroutineTests.dll"), nullptr);
        s_CoroutinesCalls.clear();
        s_KeepWaitingPolls = 0;
        // TearDown releases the registered functions, so they have to be added again for every
        // test.
        VelmirAddInternalCall("KorvaEngine.Time::get_realtimeSinceStartup", reinterpret_cast<const void*>(&Realtime));
        VelmirAddInternalCall("KorvaEngine.Coroutine::ReleaseCoroutine", reinterpret_cast<const void*>(&ReleaseCoroutine));
        VelmirAddInternalCall("KorvaEngine.AsyncOperation::InternalDestroy", reinterpret_cast<const void*>(&InternalDestroy));
        // This must follow the base SetUp, which resets the hook to null.
        CoreModuleTests::SetManagedLogHook(&Log);
    }

    // Steps an enumerator through the engine's entry point, as the coroutine runner does.
    static bool Step(VelmirObject* enumerator)
    {
        bool result = false;
        // The managed method takes the address of the result as a pointer-sized value. Invoke
        // wants a pointer to each value argument, so the address of this variable is passed, while
        // the enumerator is a reference and goes in directly.
        void* address = &result;
        void* arguments[] = {enumerator, &address};
        VelmirException* exception = nullptr;
        VelmirRuntimeInvoke(FindMethod(GetCoreModuleClasses().setupCoroutine, "InvokeMoveNext"), nullptr, arguments, &exception);
        // An ASSERT would not compile here, because it returns without a value and this function
        // returns bool.
        EXPECT_EQ(exception, nullptr);
        return result;
    }
};
} // namespace

TEST_F(CoroutinesTest, TheEngineFindsItsCoroutineClassesAndTheirFirstFields)
{
    const KorvaEngine::CoreModuleClasses& c = GetCoreModuleClasses();
    for (VelmirClass* klass : {c.yieldInstruction, c.waitForSeconds, c.waitForFixedUpdate, c.waitForEndOfFrame, c.coroutine,
                               c.asyncOperation, c.scriptedYieldInstruction, c.waitForSecondsRealtime, c.setupCoroutine})
        ASSERT_NE(klass, nullptr);
    // With false as the last argument only the chain of parent classes counts. The iEnumerator
    // check below passes true, because an interface is not part of that chain.
    EXPECT_TRUE(VelmirClassIsSubclassOf(c.waitForSeconds, c.yieldInstruction, false));
    EXPECT_TRUE(VelmirClassIsSubclassOf(c.coroutine, c.yieldInstruction, false));
    EXPECT_TRUE(VelmirClassIsSubclassOf(c.waitForSecondsRealtime, VelmirGetBaseClasses().iEnumerator, true));
    // Offset 16 is the first byte after the object header, so the parent class must not gain a
    // field of its own.
    EXPECT_EQ(VelmirFieldGetOffset(VelmirClassGetFieldFromName(c.waitForSeconds, "m_Seconds")), 16);
    EXPECT_EQ(VelmirFieldGetOffset(VelmirClassGetFieldFromName(c.coroutine, "m_CoroutinePtr")), 16);
    EXPECT_EQ(VelmirFieldGetOffset(VelmirClassGetFieldFromName(c.asyncOperation, "m_OperationPtr")), 16);
    EXPECT_NE(FindMethod(c.scriptBehaviour, "StartCoroutine_Auto"), nullptr);
    EXPECT_NE(FindMethod(c.scriptBehaviour, "print"), nullptr);

    auto* wait = static_cast<KorvaEngine::WaitForSeconds*>(VelmirObjectNew(c.waitForSeconds));
    float seconds = 1.5f;
    void* arguments[] = {&seconds};
    VelmirException* exception = nullptr;
    // The constructor is run by name as a separate step after the allocation, with the float
    // passed by address.
    VelmirRuntimeInvoke(FindMethod(c.waitForSeconds, ".ctor"), wait, arguments, &exception);
    EXPECT_EQ(exception, nullptr);
    EXPECT_EQ(wait->m_Seconds, 1.5f);
}

TEST_F(CoroutinesTest, InvokeMoveNextStepsThroughTheEnumeratorInterfaceAndRefusesAZeroAddress)
{
    auto* enumerator = static_cast<CountingEnumerator*>(VelmirObjectNew(s_Counting));
    enumerator->m_Left = 2;
    EXPECT_TRUE(Step(enumerator));
    EXPECT_TRUE(Step(enumerator));
    EXPECT_FALSE(Step(enumerator));

    // Called directly rather than through Step, so the managed error arrives as a C++ exception
    // that CatchManaged can turn into a Raised.
    std::optional<Raised> raised = CatchManaged([&] { KorvaEngine::SetupCoroutine::InvokeMoveNext(enumerator, nullptr); });
    ASSERT_TRUE(raised.has_value());
    EXPECT_EQ(raised->className, "System.ArgumentException");
}

TEST_F(CoroutinesTest, InvokeMemberCallsPrivateAndPublicMethodsByReflection)
{
    VelmirObject* receiver = VelmirObjectNew(s_Receiver);
    // A null argument means a call without parameters, and a void method gives back null.
    EXPECT_EQ(KorvaEngine::SetupCoroutine::InvokeMember(receiver, VelmirStringNew("Hidden"), nullptr), nullptr);
    int32_t four = 4;
    // InvokeMember passes objects, so the int is boxed on the way in and the result has to be
    // unboxed.
    VelmirObject* result = KorvaEngine::SetupCoroutine::InvokeMember(
        receiver, VelmirStringNew("Take"), VelmirValueBox(VelmirGetCorlibClass(kVelmirCorlibInt32), &four));
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(*static_cast<int32_t*>(VelmirObjectUnbox(result)), 5);
    EXPECT_EQ(s_CoroutinesCalls, (std::vector<std::string>{"Hidden", "Take 4"}));

    std::optional<Raised> missing =
        CatchManaged([&] { KorvaEngine::SetupCoroutine::InvokeMember(receiver, VelmirStringNew("Nothing"), nullptr); });
    ASSERT_TRUE(missing.has_value());
    EXPECT_EQ(missing->className, "System.MissingMethodException");
}

TEST_F(CoroutinesTest, AScriptedYieldInstructionWaitsWhileItsConditionHolds)
{
    auto* countdown = static_cast<CountdownInstruction*>(VelmirObjectNew(s_Countdown));
    countdown->m_Remaining = 0; // already false: the waiting coroutine goes on after the first step
    EXPECT_FALSE(Step(countdown));
    EXPECT_EQ(s_KeepWaitingPolls, 1);
    EXPECT_EQ(countdown->get_Current(), nullptr);

    // The step above left the count at -1, so it is set again to give two waiting steps and a
    // final one.
    countdown->m_Remaining = 2;
    EXPECT_TRUE(Step(countdown));
    EXPECT_TRUE(Step(countdown));
    EXPECT_FALSE(Step(countdown));
}

TEST_F(CoroutinesTest, WaitForSecondsRealtimeEndsWhenTheRealTimeIsReached)
{
    const KorvaEngine::CoreModuleClasses& c = GetCoreModuleClasses();
    s_Realtime = 10.0f;
    auto* zero = static_cast<KorvaEngine::WaitForSecondsRealtime*>(VelmirObjectNew(c.waitForSecondsRealtime));
    // A wait of 0 at time 10 ends at 10, and reaching the end time already stops the wait.
    zero->Construct(0.0f);
    EXPECT_FALSE(Step(zero)); // ends at the next poll

    auto* wait = static_cast<KorvaEngine::WaitForSecondsRealtime*>(VelmirObjectNew(c.waitForSecondsRealtime));
    // From 10.0 the wait ends at 10.5: a poll at 10.4 still waits, one at 10.5 does not. Both 10.5
    // and 0.5 are exact as floats, so rounding cannot blur the limit.
    wait->Construct(0.5f);
    EXPECT_TRUE(Step(wait));
    s_Realtime = 10.4f;
    EXPECT_TRUE(Step(wait));
    s_Realtime = 10.5f;
    EXPECT_FALSE(Step(wait));
}

TEST_F(CoroutinesTest, TheCompletionEventRunsTheCallbackOnce)
{
    auto* operation = static_cast<KorvaEngine::AsyncOperation*>(VelmirObjectNew(GetCoreModuleClasses().asyncOperation));
    operation->InvokeCompletionEvent(); // no callback: nothing
    EXPECT_TRUE(s_CoroutinesCalls.empty());

    // The target is null because the callback is a static method.
    operation->m_CompletionCallback = VelmirDelegateCreate(s_CallbackType, nullptr, FindMethod(s_Callbacks, "OnOperationDone"));
    ASSERT_NE(operation->m_CompletionCallback, nullptr);
    operation->InvokeCompletionEvent();
    // The first call clears the callback, so this second one finds nothing to run and the list
    // keeps a single entry.
    operation->InvokeCompletionEvent();
    EXPECT_EQ(s_CoroutinesCalls, (std::vector<std::string>{"completed"}));
    EXPECT_EQ(operation->m_CompletionCallback, nullptr);
}

TEST_F(CoroutinesTest, FinalizersGiveTheirRecordsBackAlsoWhenZero)
{
    const KorvaEngine::CoreModuleClasses& c = GetCoreModuleClasses();
    int record = 0;
    auto* handle = static_cast<KorvaEngine::Coroutine*>(VelmirObjectNew(c.coroutine));
    handle->m_CoroutinePtr = &record;
    // Finalize is called by hand, so the test does not depend on when the collector runs.
    KorvaEngine::Coroutine::Finalize(handle);
    auto* operation = static_cast<KorvaEngine::AsyncOperation*>(VelmirObjectNew(c.asyncOperation));
    // The pointer was never set, yet the native function is still called, so it has to accept
    // null.
    KorvaEngine::AsyncOperation::Finalize(operation);
    EXPECT_EQ(s_CoroutinesCalls, (std::vector<std::string>{"ReleaseCoroutine set", "InternalDestroy zero"}));
}

TEST_F(CoroutinesTest, PrintLogsTheTextAsInformation)
{
    KorvaEngine::ScriptBehaviour::print(VelmirStringNew("hello"));
    // A null text is logged as the word "Null" instead of being dropped or raising an exception.
    KorvaEngine::ScriptBehaviour::print(nullptr);
    EXPECT_EQ(s_CoroutinesCalls, (std::vector<std::string>{"log 3 hello", "log 3 Null"}));
}
} // namespace CoreModuleTests
