// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/ScriptComponents/Coroutine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "Runtime/BaseClasses/DelayedCallManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectDestruction.h"
#include "Runtime/PreloadManager/AsyncOperation.h"
#include "Runtime/ScriptComponents/ScriptBehaviour.h"
#include "Runtime/ScriptComponents/ScriptMessages.h"
#include "Runtime/ScriptComponents/Tests/ScriptBehaviourTestWorld.h"
#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Scripting/ScriptingClassLookup.h"
#include "Runtime/Testing/LogCapture.h"

namespace ScriptBehaviourTests
{
namespace
{
// An operation the test completes by hand.
class ManualOperation final : public AsyncOperation
{
public:
    ManualOperation() : AsyncOperation(kMemDefault) {}
    bool IsDone() const override { return m_Done; }
    float GetProgress() const override { return m_Done ? 1.0f : 0.0f; }
    // Setting the flag resumes nobody by itself; the test calls InvokeCoroutine to let the waiting
    // coroutine go on.
    bool m_Done = false;
};

// Wraps a function so that the yielded object is made when the enumerator reaches the step, not
// when the program is put together.
Step Yield(ScriptingObjectPtr (*make)())
{
    return [make] { return make(); };
}

// The same for callables that capture something, such as a handle or a nested program's index.
Step YieldValue(std::function<ScriptingObjectPtr()> make)
{
    return make;
}

ScriptingObjectPtr Null()
{
    return nullptr;
}

// Each test starts with an active game object "A" whose "Routines" script has already been through
// one frame, and with an empty event list. A later frame of that script therefore shows "A.Update"
// and whatever its coroutines record.
class CoroutineTest : public ScriptBehaviourTest
{
protected:
    void SetUp() override
    {
        ScriptBehaviourTest::SetUp();
        m_Object = MakeGameObject("A");
        m_Behaviour = AddScript(*m_Object, "Routines");
        RunFrame();
        ScriptEvents().clear();
    }

    void TearDown() override
    {
        // Records still pending belong to this test's behaviour: stop them before the world goes.
        if (FindObjectInInstanceIDMap(BehaviourID()) != nullptr)
            m_Behaviour->StopAllCoroutines();
        // Coroutine records are counted globally, so one leaked here would spoil the counts of the
        // next test. The check comes after the stop above and before the base class takes the
        // world down.
        EXPECT_EQ(GetLiveCoroutineCount(), m_HeldRecords) << "a coroutine record outlived its scenario";
        ScriptBehaviourTest::TearDown();
    }

    InstanceID BehaviourID() const { return m_Behaviour != nullptr ? m_Behaviour->GetInstanceID() : kInstanceIDNone; }

    // Adds the steps as a new program and starts it on the fixture's script. Step i records
    // "name.i" when it is reached and the end records "name.end": Start("P", {Yield(&Null)})
    // records "P.0" at once and "P.end" in the next frame. The result is null when the coroutine
    // ended in its first step or was refused, so a non-null record is one that still waits.
    Coroutine* Start(const std::string& name, std::vector<Step> steps)
    {
        return m_Behaviour->StartCoroutineManaged2(MakeEnumerator(AddProgram(name, std::move(steps))));
    }

    GameObject* m_Object = nullptr;
    ScriptBehaviour* m_Behaviour = nullptr;
    // The number of records a test means to leave alive at its end, normally zero.
    int m_HeldRecords = 0;
};
} // namespace

TEST_F(CoroutineTest, ACoroutineThatEndsInItsFirstStepLeavesNothing)
{
    // With no steps the enumerator ends on its first advance, inside the start call, so there is
    // no record to hand back.
    EXPECT_EQ(Start("P", {}), nullptr);
    EXPECT_EQ(ScriptEvents(), (Events{"P.end"}));
    EXPECT_EQ(GetLiveCoroutineCount(), 0);
    EXPECT_FALSE(m_Behaviour->HasCoroutines());
}

TEST_F(CoroutineTest, NullAndNumbersResumeInTheNextFramesFramePass)
{
    // A boxed number is not a wait time: yielding 5 costs one frame, exactly as yielding null
    // does.
    Coroutine* record = Start("P", {Yield(&Null), YieldValue([] { return BoxInt(5); }), Yield(&Null)});
    ASSERT_NE(record, nullptr);
    EXPECT_TRUE(m_Behaviour->HasCoroutines());
    EXPECT_EQ(ScriptEvents(), (Events{"P.0"}));
    EXPECT_EQ(record->m_RefCount, 1); // the pending step's
    // The script's Update comes first and the coroutine's next step after it, within the same
    // frame.
    EXPECT_EQ(Frame(), (Events{"A.Update", "P.1"}));
    EXPECT_EQ(Frame(), (Events{"A.Update", "P.2"}));
    EXPECT_EQ(Frame(), (Events{"A.Update", "P.end"}));
    EXPECT_EQ(GetLiveCoroutineCount(), 0);
}

TEST_F(CoroutineTest, WaitForSecondsZeroNeverResumesInTheFrameItWasStarted)
{
    // Starting from inside Update is the hard case: the pass that resumes waits is still to come
    // in this frame, and a wait of zero seconds is already due by then.
    SetScriptHook("A.Update",
                  [](ScriptBehaviour& self)
                  {
                      // The hook removes itself first, so that the second frame's Update does not
                      // start another coroutine.
                      SetScriptHook("A.Update", nullptr);
                      self.StartCoroutineManaged2(
                          MakeEnumerator(AddProgram("W", {YieldValue([] { return WaitForSeconds(0.0f); })})));
                  });
    // "W.0" without "W.end" shows that the later pass of the same frame left the new wait alone.
    EXPECT_EQ(Frame(), (Events{"A.Update", "W.0"}));
    EXPECT_EQ(Frame(), (Events{"A.Update", "W.end"}));
}

TEST_F(CoroutineTest, WaitForSecondsWaitsGameTimeAndNaNIsReported)
{
    // It resumes in the first frame whose game time has moved on by the seconds.
    const double start = m_Time.Time().GetCurTime();
    Start("W", {YieldValue([] { return WaitForSeconds(0.09f); })});
    // Holds the game time of the last frame in which the coroutine was still waiting.
    double before = start;
    int frames = 0;
    // The limit of ten frames ends the test with a failure instead of a hang should the coroutine
    // never resume.
    while (frames < 10)
    {
        ++frames;
        const bool ended = Count(Frame(), "W.end") == 1;
        if (ended)
            break;
        before = m_Time.Time().GetCurTime();
    }
    EXPECT_GE(frames, 3);
    // The two time checks bracket the wake-up: 0.09 seconds had not passed in the frame before it
    // and had passed in the frame itself. The small tolerance covers rounding between the float
    // wait and the double clock.
    EXPECT_LT(before - start, 0.09);
    EXPECT_GE(m_Time.Time().GetCurTime() - start, 0.09 - 1e-6);

    // NaN and infinite waits are refused: the coroutine ends without another step and leaves nothing pending.
    LogCapture log;
    EXPECT_EQ(Start("N", {YieldValue([] { return WaitForSeconds(std::nanf("")); })}), nullptr);
    // Negative infinity is refused too, rather than taken as a wait that is already over.
    EXPECT_EQ(Start("I", {YieldValue([] { return WaitForSeconds(-HUGE_VALF); })}), nullptr);
    EXPECT_EQ(log.Messages(), "float.NaN has been passed into WaitForSeconds which will result in an infinite wait time.\n"
                              "WaitForSeconds(-Infinity) is refused: the wait time must be a finite number.\n");
    // A refused wait must not leave a delayed call behind; the frames that follow confirm that
    // neither coroutine is ever resumed.
    EXPECT_EQ(m_Calls->GetRecordCount(), 0u);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(Only(Frame(), {"N.end", "I.end"}), Events{});
}

TEST_F(CoroutineTest, FixedUpdateAndEndOfFrameWaitsResumeInTheirPasses)
{
    Start("F", {Yield(&WaitForFixedUpdate)});
    Start("E", {Yield(&WaitForEndOfFrame)});
    // Both first steps ran during the starts, so this one frame holds the two ends: the
    // fixed-update pass before Update, the end-of-frame pass after it.
    const Events frame = Frame();
    EXPECT_EQ(Only(frame, {"F.end", "A.Update", "E.end"}), (Events{"F.end", "A.Update", "E.end"}));
}

// The outer coroutine resumes in the very step that ends the nested one, without a further frame:
// "N.end" and "O.end" share the second frame.
TEST_F(CoroutineTest, ANestedEnumeratorIsWaitedForAndStoppingTheOuterStopsIt)
{
    const int nested = AddProgram("N", {Yield(&Null), Yield(&Null)});
    Start("O", {YieldValue([nested] { return MakeEnumerator(nested); })});
    EXPECT_EQ(ScriptEvents(), (Events{"O.0", "N.0"}));
    EXPECT_EQ(Frame(), (Events{"A.Update", "N.1"}));
    EXPECT_EQ(Frame(), (Events{"A.Update", "N.end", "O.end"}));
    EXPECT_EQ(GetLiveCoroutineCount(), 0);

    ScriptEvents().clear();
    Coroutine* outer = Start("O2", {YieldValue([nested] { return MakeEnumerator(nested); }), Yield(&Null)});
    ASSERT_NE(outer, nullptr);
    // One record for the outer coroutine and one for the nested enumerator, which runs as a
    // coroutine of its own. Stopping the outer one has to release both.
    EXPECT_EQ(GetLiveCoroutineCount(), 2);
    m_Behaviour->StopCoroutineManaged(outer);
    EXPECT_EQ(GetLiveCoroutineCount(), 0);
    EXPECT_EQ(Frame(), (Events{"A.Update"}));
}

TEST_F(CoroutineTest, AFinishedCoroutineHandleResumesAtOnceAndASecondWaiterNeverResumes)
{
    // The record has room for one waiter: W1 takes it, W2 is reported and stays suspended for
    // good. The managed handle keeps the record of C alive after its end, which is how W3 can find
    // that it has finished.
    Coroutine* first = Start("C", {Yield(&Null)});
    ScriptingObjectPtr handle = WrapCoroutine(first);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(GetCoroutineFromHandle(handle), first);
    Coroutine* waiter = Start("W1", {YieldValue([handle] { return handle; }), Yield(&Null)});
    LogCapture log;
    Start("W2", {YieldValue([handle] { return handle; })});
    EXPECT_TRUE(
        log.Contains("Another coroutine is already waiting for this coroutine!\nCurrently only one coroutine can wait for "
                     "another coroutine!"));
    EXPECT_NE(waiter, nullptr);
    // C ends in the next frame and W1 takes its next step within the same step.
    EXPECT_EQ(Frame(), (Events{"A.Update", "C.end", "W1.1"}));
    // A finished coroutine: yielding it goes on at once.
    ScriptEvents().clear();
    // "W3.1" is recorded inside the start call, so waiting for a finished coroutine does not cost
    // a frame.
    Start("W3", {YieldValue([handle] { return handle; }), Yield(&Null)});
    EXPECT_EQ(ScriptEvents(), (Events{"W3.0", "W3.1"}));
    // These frames also let W3 run to its end, which leaves the record held by the handle as the
    // only live one.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Count(Frame(), "W2.end"), 0);
    // The finalised handle frees the record.
    EXPECT_EQ(GetLiveCoroutineCount(), 1);
    // Plays the part of the handle's finaliser; without it the record would still be counted at
    // tear-down.
    Coroutine::CleanupCoroutine(first);
    EXPECT_EQ(GetLiveCoroutineCount(), 0);
}

TEST_F(CoroutineTest, AnOperationYieldedTwiceResumesTheSecondCoroutineNextFrame)
{
    ManualOperation* operation = KORVA_NEW(ManualOperation, kMemDefault)();
    VelmirImage* core =
        ScriptingAssemblyGetImage(ScriptingDomainOpenAssembly(ScriptingGetCurrentDomain(), "KorvaEngine.CoreModule.dll"));
    ScriptingObjectPtr wrapper = ScriptingInstantiateObject(ScriptingClassFromName(core, "KorvaEngine", "AsyncOperation"));
    // The bytes of the pointer are copied as they are, so it is converted to the base class first;
    // a copy of the derived pointer's bytes would skip that conversion.
    AsyncOperation* pointer = operation;
    // Ties the managed wrapper to the native operation by writing the pointer into the object
    // itself. The offset depends on the layout of the managed class and has to follow it.
    std::memcpy(reinterpret_cast<char*>(wrapper) + 16, &pointer, sizeof(pointer));

    Start("W1", {YieldValue([wrapper] { return wrapper; }), Yield(&Null)});
    LogCapture log;
    Start("W2", {YieldValue([wrapper] { return wrapper; })});
    EXPECT_TRUE(log.Contains("This asynchronous operation is already being yielded from another coroutine. An asynchronous "
                             "operation can only be yielded once."));
    // The refused second yield behaves like a null: W2 goes on in the next frame, while W1 keeps
    // waiting because the operation is not done.
    EXPECT_EQ(Frame(), (Events{"A.Update", "W2.end"}));
    EXPECT_EQ(Frame(), (Events{"A.Update"}));

    operation->m_Done = true;
    ScriptEvents().clear();
    // Resumes W1 directly, outside any frame. W1 then yields null and needs an ordinary frame to
    // end.
    operation->InvokeCoroutine();
    EXPECT_EQ(ScriptEvents(), (Events{"W1.1"}));
    EXPECT_EQ(Frame(), (Events{"A.Update", "W1.end"}));
    // Gives up the test's own reference, after the last use of the operation.
    operation->Release();
}

TEST_F(CoroutineTest, DeactivationStopsEveryCoroutineAndDisablingStopsNone)
{
    Start("P", {Yield(&Null), Yield(&Null), Yield(&Null), Yield(&Null)});
    Start("Q", {YieldValue([] { return WaitForSeconds(10.0f); })});
    m_Behaviour->SetEnabled(false);
    // The disabled script gets no Update, yet its coroutine still takes a step.
    EXPECT_EQ(Frame(), (Events{"P.1"}));
    m_Object->SetActive(false);
    // Deactivation drops the frame-by-frame coroutine as well as the one with most of its ten
    // seconds still to wait.
    EXPECT_EQ(GetLiveCoroutineCount(), 0);
    m_Object->SetActive(true);
    m_Behaviour->SetEnabled(true);
    // Activating the object again does not bring the stopped coroutines back.
    EXPECT_EQ(Frame(), (Events{"A.Update"}));
}

TEST_F(CoroutineTest, CoroutinesStopByNameByEnumeratorAndByRecord)
{
    // "Run" and "RunWith" both hand out enumerators of this one program, so their steps carry the
    // same name "R" and only the record counts tell them apart.
    SetRoutineProgram(AddProgram("R", {Yield(&Null), Yield(&Null)}));
    EXPECT_NE(m_Behaviour->StartCoroutineManaged("Run", nullptr), nullptr);
    EXPECT_NE(m_Behaviour->StartCoroutineManaged("RunWith", BoxInt(3)), nullptr);
    EXPECT_EQ(ScriptEvents(), (Events{"A.Run", "R.0", "A.RunWith 3", "R.0"}));
    m_Behaviour->StopCoroutine("Nothing");
    EXPECT_EQ(GetLiveCoroutineCount(), 2);
    m_Behaviour->StopCoroutine("Run");
    EXPECT_EQ(GetLiveCoroutineCount(), 1);
    // A null name matches no coroutine: the one started by "RunWith" takes its next step in the
    // frame below.
    m_Behaviour->StopCoroutine(nullptr);
    EXPECT_EQ(Frame(), (Events{"A.Update", "R.1"}));
    m_Behaviour->StopCoroutine("RunWith");

    ScriptingObjectPtr enumerator = MakeEnumerator(AddProgram("E", {Yield(&Null)}));
    m_Behaviour->StartCoroutineManaged2(enumerator);
    // Stops by the identity of the enumerator, so it has to be the same object that was passed to
    // the start.
    m_Behaviour->StopCoroutineFromEnumeratorManaged(enumerator);
    Coroutine* record = Start("F", {Yield(&Null)});
    m_Behaviour->StopCoroutineManaged(record);
    EXPECT_EQ(GetLiveCoroutineCount(), 0);
    EXPECT_EQ(Frame(), (Events{"A.Update"}));
}

TEST_F(CoroutineTest, AnExceptionEndsOnlyItsOwnCoroutine)
{
    Start("X", {Yield(&Null), YieldValue([]() -> ScriptingObjectPtr { RaiseScriptException(); })});
    Start("Y", {Yield(&Null), Yield(&Null)});
    LogCapture log;
    // X records its step and then raises, before Y has had its turn in this frame; "Y.1" shows
    // that the exception did not break off the pass.
    EXPECT_EQ(Frame(), (Events{"A.Update", "X.1", "Y.1"}));
    EXPECT_FALSE(log.Text().empty());
    EXPECT_EQ(Frame(), (Events{"A.Update", "Y.end"}));
    EXPECT_EQ(GetLiveCoroutineCount(), 0);
}

TEST_F(CoroutineTest, AnEnumeratorReturningStartAndASendMessageReceiverStartCoroutines)
{
    SetRoutineProgram(AddProgram("S", {Yield(&Null)}));
    GameObject* b = MakeGameObject("B");
    AddScript(*b, "StartRoutine");
    // B's Start runs before A's Update, and the enumerator it returns is advanced at once, hence
    // "S.0" between the two.
    EXPECT_EQ(Frame(), (Events{"B.Start", "S.0", "A.Update"}));
    EXPECT_EQ(Frame(), (Events{"A.Update", "S.end"}));

    ScriptEvents().clear();
    // A message receiver that returns an enumerator also starts it as a coroutine, and its first
    // step runs before the send returns.
    EXPECT_TRUE(SendScriptingMessage(*m_Object, "Run", nullptr));
    EXPECT_EQ(ScriptEvents(), (Events{"A.Run", "S.0"}));
    EXPECT_EQ(Frame(), (Events{"A.Update", "S.end"}));
}

TEST_F(CoroutineTest, RefusedStartsSayWhy)
{
    LogCapture log;
    EXPECT_EQ(m_Behaviour->StartCoroutineManaged("Missing", nullptr), nullptr);
    EXPECT_TRUE(log.Contains("Coroutine 'Missing' couldn't be started!"));
    // Starts as true so that the false checked below can only come from the call.
    bool created = true;
    Coroutine* record = nullptr;
    // A boxed number is no enumerator, so there is nothing to run.
    created = m_Behaviour->CreateCoroutine(BoxInt(1), nullptr, &record);
    EXPECT_FALSE(created);
    EXPECT_TRUE(log.Contains("Coroutine couldn't be started!"));

    m_Object->SetActive(false);
    EXPECT_EQ(Start("P", {Yield(&Null)}), nullptr);
    EXPECT_TRUE(log.Contains("Coroutine couldn't be started because the the game object 'A' is inactive!"));
    EXPECT_EQ(m_Behaviour->StartCoroutineManaged("Run", nullptr), nullptr);
    EXPECT_TRUE(log.Contains("Coroutine 'Run' couldn't be started because the the game object 'A' is inactive!"));
    m_Object->SetActive(true);
    EXPECT_EQ(GetLiveCoroutineCount(), 0);
}

TEST_F(CoroutineTest, ADestroyedScriptableObjectsCoroutineNoLongerWaitsForAnotherBehaviours)
{
    Coroutine* awaited = Start("C", {Yield(&Null), Yield(&Null)});
    ScriptingObjectPtr handle = WrapCoroutine(awaited);
    // A scriptable object has no game object to deactivate: its destruction alone must end its coroutines.
    ScriptBehaviour* settings = static_cast<ScriptBehaviour*>(
        Object::CreateByType(TypeOf<ScriptBehaviour>(), TypeOf<ScriptBehaviour>(), 0, kMemBaseObject, kCreateObjectDefault));
    settings->SetScriptClass(Script("Settings"));
    Coroutine* waiting = nullptr;
    // The start succeeds without any game object; the out parameter receives the record, which
    // waits on C at its first step.
    EXPECT_TRUE(settings->CreateCoroutine(
        MakeEnumerator(AddProgram("W", {YieldValue([handle] { return handle; }), Yield(&Null)})), nullptr, &waiting));
    EXPECT_NE(waiting, nullptr);
    EXPECT_EQ(GetLiveCoroutineCount(), 2);
    DestroyObjectWithRules(settings, false);
    EXPECT_EQ(GetLiveCoroutineCount(), 1);
    // C goes on to its end as usual. "W.1" would appear at that end if C still pointed to the
    // destroyed object's coroutine.
    EXPECT_EQ(Only(Frame(), {"C.1", "W.1"}), (Events{"C.1"}));
    EXPECT_EQ(Only(Frame(), {"C.end", "W.1"}), (Events{"C.end"}));
    // The wrapped record outlives its coroutine, so it has to be released by hand before the
    // tear-down counts.
    Coroutine::CleanupCoroutine(awaited);
}

TEST_F(CoroutineTest, AContinuationForAnotherObjectFails)
{
    Coroutine* record = Start("P", {Yield(&Null)});
    ASSERT_NE(record, nullptr);
    LogCapture log;
    // The record belongs to the script, not to its game object. The mismatch shows in the log
    // only, as the call still returns true.
    EXPECT_TRUE(Coroutine::ContinueCoroutine(m_Object, record));
    EXPECT_TRUE(log.Contains("Coroutine continue failure"));
}
} // namespace ScriptBehaviourTests
