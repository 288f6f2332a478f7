// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Export/ScriptBehaviourBindings.h"

#include <gtest/gtest.h>

#include <cmath>

#include "Platform/Velmir/VelmirInternalCall.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectDestruction.h"
#include "Runtime/ScriptComponents/Coroutine.h"
#include "Runtime/ScriptComponents/ScriptAssemblyManager.h"
#include "Runtime/ScriptComponents/ScriptAssetCache.h"
#include "Runtime/ScriptComponents/ScriptBehaviour.h"
#include "Runtime/ScriptComponents/Tests/ScriptBehaviourTestWorld.h"
#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Scripting/ScriptingObjectServices.h"
#include "Runtime/Scripting/ScriptingWrapper.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Transform/Transform.h"

namespace ScriptBehaviourTests
{
namespace
{
// The native function registered for a binding, as the managed side finds it (full name with parameters).
template <typename Signature> Signature* Binding(const char* fullName)
{
    // The name must match the registered text exactly, parameter list included. The cast to
    // Signature can't be checked, so the caller's template argument has to agree with the native
    // function's real parameters.
    void* function = VelmirLookupInternalCall(fullName);
    // Not an ASSERT, because those can be used only in functions that return void.
    EXPECT_NE(function, nullptr) << fullName;
    return reinterpret_cast<Signature*>(const_cast<void*>(function));
}

ScriptingStringPtr String(const char* text)
{
    return ScriptingStringNew(text);
}

// One object named "A" carries two scripts: Routines, which has an Update method and the coroutine
// methods, and Receiver, which has the methods to invoke. Events are prefixed with the object's
// name, so both scripts write "A." events.
class ScriptBehaviourBindingsTest : public ScriptBehaviourTest
{
protected:
    void SetUp() override
    {
        ScriptBehaviourTest::SetUp();
        m_Object = MakeGameObject("A");
        m_Behaviour = AddScript(*m_Object, "Routines");
        m_Receiver = AddScript(*m_Object, "Receiver");
        // One frame lets the new scripts get their start-up messages, and the recorded events are
        // then dropped so that tests begin with an empty list.
        RunFrame();
        ScriptEvents().clear();
    }

    // These pointers are not owned. The object's id was noted by MakeGameObject, and TearDown
    // destroys it together with its scripts.
    GameObject* m_Object = nullptr;
    ScriptBehaviour* m_Behaviour = nullptr;
    ScriptBehaviour* m_Receiver = nullptr;
};
} // namespace

TEST_F(ScriptBehaviourBindingsTest, InvokesRunByNameOnceOrRepeatedlyUntilCancelled)
{
    // This managed method takes the behaviour as a declared parameter, so it appears in the name.
    // The coroutine bindings further down belong to an instance: there the name leaves the object
    // out, but the native function still receives it first.
    auto invoke = Binding<void(ScriptingObjectPtr, ScriptingStringPtr, float, float)>(
        "KorvaEngine.ScriptBehaviour::InvokeDelayed(KorvaEngine.ScriptBehaviour,System.String,System.Single,System.Single)");
    auto isInvoking = Binding<bool(ScriptingObjectPtr, ScriptingStringPtr)>(
        "KorvaEngine.ScriptBehaviour::IsInvoking(KorvaEngine.ScriptBehaviour,System.String)");
    auto isInvokingAll =
        Binding<bool(ScriptingObjectPtr)>("KorvaEngine.ScriptBehaviour::Internal_IsInvokingAll(KorvaEngine.ScriptBehaviour)");
    auto cancel = Binding<void(ScriptingObjectPtr, ScriptingStringPtr)>(
        "KorvaEngine.ScriptBehaviour::CancelInvoke(KorvaEngine.ScriptBehaviour,System.String)");
    auto cancelAll =
        Binding<void(ScriptingObjectPtr)>("KorvaEngine.ScriptBehaviour::Internal_CancelInvokeAll(KorvaEngine.ScriptBehaviour)");
    ScriptingObjectPtr self = m_Receiver->GetInstance();

    // A delay of zero does not call the method at once. The call stays pending, as the queries
    // show, until the next frame runs it.
    invoke(self, String("Plain"), 0.0f, 0.0f);
    EXPECT_TRUE(isInvoking(self, String("Plain")));
    EXPECT_FALSE(isInvoking(self, String("plain"))); // byte-wise
    EXPECT_FALSE(isInvoking(self, nullptr));
    EXPECT_TRUE(isInvokingAll(self));
    EXPECT_EQ(Only(Frame(), {"A.Plain"}), (Events{"A.Plain"}));
    // A repeat rate of zero means a single run, after which nothing is left pending.
    EXPECT_FALSE(isInvokingAll(self));

    // Repeating every 1/30 s: once in each following frame until cancelled; null and other cases cancel nothing.
    invoke(self, String("Plain"), 0.0f, 1.0f / 30.0f);
    // At least one run, not exactly one, is required: the repeat period is a float as long as the
    // frame step, so rounding may decide which frame a run falls into.
    EXPECT_GE(Count(Frame(), "A.Plain"), 1);
    cancel(self, nullptr);
    cancel(self, String("PLAIN"));
    EXPECT_GE(Count(Frame(), "A.Plain"), 1);
    cancel(self, String("Plain"));
    EXPECT_EQ(Count(Frame(), "A.Plain"), 0);

    // A method with parameters is not called; a missing one is not reported.
    invoke(self, String("TakeInt"), 0.0f, 0.0f);
    invoke(self, String("Missing"), 0.0f, 0.0f);
    // Ten seconds cannot pass in a frame of 1/30 s. This call is therefore still pending after the
    // frame and gives cancelAll something to remove.
    invoke(self, String("Plain"), 10.0f, 0.0f);
    LogCapture log;
    // "A.TakeInt 0" is the event that would appear if the method were called with a default
    // argument.
    EXPECT_EQ(Only(Frame(), {"A.Plain", "A.TakeInt 0"}), Events{});
    EXPECT_EQ(log.Text(), "");
    EXPECT_TRUE(isInvokingAll(self));
    cancelAll(self);
    EXPECT_FALSE(isInvokingAll(self));
}

// A NaN compares false with every number, so a due time of NaN has no place in a time order. The
// test has object A hand in such values and then checks that object B's calls still run in their
// proper frame.
TEST_F(ScriptBehaviourBindingsTest, NonFiniteDelaysAreRefusedAndOtherObjectsKeepRunningOnTime)
{
    auto invoke = Binding<void(ScriptingObjectPtr, ScriptingStringPtr, float, float)>(
        "KorvaEngine.ScriptBehaviour::InvokeDelayed(KorvaEngine.ScriptBehaviour,System.String,System.Single,System.Single)");
    GameObject* other = MakeGameObject("B");
    ScriptBehaviour* otherRoutines = AddScript(*other, "Routines");
    ScriptBehaviour* otherReceiver = AddScript(*other, "Receiver");
    // B's scripts were added after SetUp ran its frame, so they need one of their own before the
    // timing starts.
    RunFrame();

    // The refused calls of A: a NaN wait, a NaN invoke time and a NaN repeat rate.
    LogCapture log;
    const float nan = std::nanf("");
    // The first step of a coroutine runs inside the start call. Its NaN wait is refused there, so
    // nothing is left to resume and no handle comes back.
    EXPECT_EQ(m_Behaviour->StartCoroutineManaged2(MakeEnumerator(AddProgram("N", {[nan] { return WaitForSeconds(nan); }}))),
              nullptr);
    invoke(m_Receiver->GetInstance(), String("Plain"), nan, 0.0f);
    invoke(m_Receiver->GetInstance(), String("Plain"), 0.0f, nan);
    EXPECT_EQ(log.Messages(), "float.NaN has been passed into WaitForSeconds which will result in an infinite wait time.\n"
                              "Invoke of 'Plain' is refused: its time (nan) and repeat rate (0) must be finite numbers.\n"
                              "Invoke of 'Plain' is refused: its time (0) and repeat rate (nan) must be finite numbers.\n");
    EXPECT_FALSE(IsInvokingAll(*m_Receiver));

    // B waits 0.06 s in a coroutine and invokes after 0.06 s: with frames of 1/30 s both run in the second frame.
    ASSERT_NE(otherRoutines->StartCoroutineManaged2(MakeEnumerator(AddProgram("W", {[] { return WaitForSeconds(0.06f); }}))),
              nullptr);
    invoke(otherReceiver->GetInstance(), String("Plain"), 0.06f, 0.0f);
    for (int frame = 1; frame <= 4; ++frame)
    {
        SCOPED_TRACE(frame);
        // The wanted list also names A's refused calls, so one that ran after all would show up.
        // Only returns events in the order they happened, which makes the comparison check that
        // B.Plain comes before W.end.
        const Events ran = Only(Frame(), {"W.end", "B.Plain", "A.Plain", "N.end"});
        // Frames end 0.033 s, 0.067 s, 0.1 s and 0.133 s after the start. A delay of 0.06 s is not
        // yet over in the first and is over in the second; the other frames must stay empty.
        EXPECT_EQ(ran, frame == 2 ? (Events{"B.Plain", "W.end"}) : Events{});
    }
    EXPECT_FALSE(IsInvokingAll(*otherReceiver));
}

// A started coroutine has a native record that outlives stopping for as long as the managed handle
// holds it. The live count shows when the record is really freed.
TEST_F(ScriptBehaviourBindingsTest, CoroutineBindingsHandOutHandlesThatOwnTheirRecordUntilReleased)
{
    auto start2 = Binding<ScriptingObjectPtr(ScriptingObjectPtr, ScriptingObjectPtr)>(
        "KorvaEngine.ScriptBehaviour::StartCoroutineManaged2(System.Collections.IEnumerator)");
    auto startByName = Binding<ScriptingObjectPtr(ScriptingObjectPtr, ScriptingStringPtr, ScriptingObjectPtr)>(
        "KorvaEngine.ScriptBehaviour::StartCoroutineManaged(System.String,System.Object)");
    auto stop = Binding<void(ScriptingObjectPtr, ScriptingObjectPtr)>(
        "KorvaEngine.ScriptBehaviour::StopCoroutineManaged(KorvaEngine.Coroutine)");
    auto stopByName =
        Binding<void(ScriptingObjectPtr, ScriptingStringPtr)>("KorvaEngine.ScriptBehaviour::StopCoroutine(System.String)");
    auto stopAll = Binding<void(ScriptingObjectPtr)>("KorvaEngine.ScriptBehaviour::StopAllCoroutines()");
    auto release = Binding<void(void*)>("KorvaEngine.Coroutine::ReleaseCoroutine(System.IntPtr)");
    ScriptingObjectPtr self = m_Behaviour->GetInstance();

    // Finished in the first step: no handle.
    EXPECT_EQ(start2(self, MakeEnumerator(AddProgram("Done", {}))), nullptr);

    // Both steps yield null. The start call runs step 0, and step 1 would follow in a later frame,
    // so the coroutine is still alive when it is stopped.
    const int program = AddProgram("P", {[] { return ScriptingObjectPtr(nullptr); }, [] { return ScriptingObjectPtr(nullptr); }});
    ScriptingObjectPtr handle = start2(self, MakeEnumerator(program));
    ASSERT_NE(handle, nullptr);
    Coroutine* record = GetCoroutineFromHandle(handle);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->m_HeldByManagedObject, 1);
    stop(self, handle);
    stop(self, nullptr);
    // Stopping worked if the frame brings no "P.1". A.Update comes from the Routines script
    // itself, which reports each frame.
    EXPECT_EQ(Frame(), (Events{"A.Update"}));
    // Stopped and unreferenced: only the handle keeps the record, and its finalizer frees it.
    EXPECT_EQ(GetLiveCoroutineCount(), 1);
    // Takes the native record, not the managed handle. The pointer must not be used after this
    // call.
    release(record);
    EXPECT_EQ(GetLiveCoroutineCount(), 0);

    // Run makes its enumerator from the program chosen here, and SetUp resets the choice to -1, so
    // this has to come before the start by name. Reusing the program is fine because each
    // enumerator counts its own position.
    SetRoutineProgram(program);
    ScriptingObjectPtr named = startByName(self, String("Run"), nullptr);
    ASSERT_NE(named, nullptr);
    stopByName(self, nullptr);
    stopByName(self, String("Run"));
    EXPECT_EQ(Frame(), (Events{"A.Update"}));
    release(GetCoroutineFromHandle(named));

    // After stopAll the handle still holds its record, so the count reaches zero only with the
    // release.
    ScriptingObjectPtr last = start2(self, MakeEnumerator(program));
    stopAll(self);
    release(GetCoroutineFromHandle(last));
    EXPECT_EQ(GetLiveCoroutineCount(), 0);
}

TEST_F(ScriptBehaviourBindingsTest, QueriesAnswerForTheNativeBehaviour)
{
    auto isScriptBehaviour =
        Binding<bool(ScriptingObjectPtr)>("KorvaEngine.ScriptBehaviour::IsObjectScriptBehaviour(KorvaEngine.Object)");
    auto className = Binding<ScriptingStringPtr(ScriptingObjectPtr)>("KorvaEngine.ScriptBehaviour::GetScriptClassName()");
    auto getLayout = Binding<bool(ScriptingObjectPtr)>("KorvaEngine.ScriptBehaviour::get_useGUILayout()");
    auto setLayout = Binding<void(ScriptingObjectPtr, bool)>("KorvaEngine.ScriptBehaviour::set_useGUILayout(System.Boolean)");
    ScriptingObjectPtr self = m_Receiver->GetInstance();

    EXPECT_TRUE(isScriptBehaviour(self));
    // A Transform is a genuine engine object with a managed wrapper, but not a script behaviour.
    // The answer depends on the kind of object, not on whether one exists.
    EXPECT_FALSE(isScriptBehaviour(GetOrCreateScriptingWrapper(m_Object->FindComponentOfType(TypeOf<Transform>()))));
    EXPECT_FALSE(isScriptBehaviour(nullptr));
    EXPECT_EQ(ScriptingStringToCoreString(className(self)), "Receiver");
    EXPECT_TRUE(getLayout(self));
    setLayout(self, false);
    // Written through the binding and read from the native object, so both must use the same
    // state.
    EXPECT_FALSE(m_Receiver->GetUseGUILayout());
}

// Covers three ways to a scriptable object: from a type with messages, from a type without them,
// and for an instance that already exists and gets its native object afterwards.
TEST_F(ScriptBehaviourBindingsTest, ScriptableObjectsAreCreatedFromATypeOrForAnInstanceMadeWithNew)
{
    auto fromType = Binding<ScriptingObjectPtr(ScriptingObjectPtr)>(
        "KorvaEngine.ScriptableObject::CreateScriptableObjectInstanceFromType(System.Type)");
    auto create =
        Binding<void(ScriptingObjectPtr)>("KorvaEngine.ScriptableObject::CreateScriptableObject(KorvaEngine.ScriptableObject)");

    ScriptingObjectPtr made = fromType(ScriptingClassGetSystemType(Script("Settings")));
    ASSERT_NE(made, nullptr);
    ScriptBehaviour* native = GetScriptBehaviourFromInstance(made);
    ASSERT_NE(native, nullptr);
    EXPECT_EQ(native->GetCache()->GetScriptType(), kScriptTypeScriptableObject);
    // Both messages arrive during creation, without a frame being run. The object has no name, so
    // the events begin with the dot.
    EXPECT_EQ(ScriptEvents(), (Events{".Awake", ".OnEnable"}));
    EXPECT_EQ(fromType(nullptr), nullptr);
    // Without messages nothing runs.
    ScriptEvents().clear();
    ScriptingObjectPtr quiet = Scripting::CreateScriptableObjectWithType(ScriptingClassGetSystemType(Script("Settings")), false);
    EXPECT_NE(GetScriptBehaviourFromInstance(quiet), nullptr);
    EXPECT_EQ(ScriptEvents(), Events{});

    LogCapture log;
    // Allocates the managed instance alone, as plain construction would. The next call then makes
    // the native object and ties it to this instance, and logs advice on the proper way to create
    // one.
    ScriptingObjectPtr constructed = ScriptingInstantiateObject(Script("Settings"));
    create(constructed);
    EXPECT_TRUE(
        log.Contains("Tests.Settings must be instantiated using the ScriptableObject.CreateInstance method instead of new "
                     "Settings."))
        << log.Text();
    ScriptBehaviour* bound = GetScriptBehaviourFromInstance(constructed);
    ASSERT_NE(bound, nullptr);
    EXPECT_EQ(bound->GetInstance(), constructed);
    EXPECT_EQ(ScriptEvents(), (Events{".Awake", ".OnEnable"}));
    // Asked again, the instance already has its object.
    log.Clear();
    // Without the check for an existing object this would log the advice a second time.
    create(constructed);
    EXPECT_EQ(log.Text(), "");

    ScriptingObjectPtr loose = ScriptingInstantiateObject(m_Manager->FindClass("BehaviourScripts.dll", "", "Loose"));
    create(loose);
    EXPECT_TRUE(
        log.Contains("Loose must be instantiated using the ScriptableObject.CreateInstance method instead of new Loose."));
    // The class has no namespace, so its name must be printed without a leading dot.
    EXPECT_FALSE(log.Contains(".Loose must"));
    EXPECT_NE(GetScriptBehaviourFromInstance(loose), nullptr);

    // These objects were not made through MakeGameObject, so TearDown does not know them.
    // Destruction works on the native object, which is looked up from each managed instance first.
    for (ScriptingObjectPtr instance : {made, quiet, constructed, loose})
        DestroyObjectWithRules(GetScriptBehaviourFromInstance(instance), false);
}

TEST_F(ScriptBehaviourBindingsTest, ReleasingANullOperationDoesNothing)
{
    auto destroy = Binding<void(void*)>("KorvaEngine.AsyncOperation::InternalDestroy(System.IntPtr)");
    // The binding receives a raw pointer from managed code, and a handle that never got its native
    // object passes null.
    destroy(nullptr);
    auto release = Binding<void(void*)>("KorvaEngine.Coroutine::ReleaseCoroutine(System.IntPtr)");
    release(nullptr);
    EXPECT_EQ(GetLiveCoroutineCount(), 0);
}
} // namespace ScriptBehaviourTests
