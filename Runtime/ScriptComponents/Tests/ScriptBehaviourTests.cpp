// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/ScriptComponents/ScriptBehaviour.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/AwakeAfterLoadQueue.h"
#include "Runtime/BaseClasses/DelayedCallManager.h"
#include "Runtime/BaseClasses/GameManagerTable.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectDestruction.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectUtility.h"
#include "Runtime/ScriptComponents/Coroutine.h"
#include "Runtime/ScriptComponents/ScriptAsset.h"
#include "Runtime/ScriptComponents/ScriptAssetCache.h"
#include "Runtime/ScriptComponents/ScriptExecutionOrderTable.h"
#include "Runtime/ScriptComponents/Tests/ScriptBehaviourTestWorld.h"
#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Testing/LogCapture.h"

namespace ScriptBehaviourTests
{
namespace
{
// Counts matches that may overlap, because each search resumes one character after the previous
// hit: "aa" occurs twice in "aaa". An empty part would match at every position and give the text
// length plus one.
size_t CountOccurrences(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

using ScriptBehaviourLifecycleTest = ScriptBehaviourTest;
} // namespace

// AddDisabledScript wakes the component while it is disabled, so Awake is recorded but OnEnable,
// Start and the update calls are held back. Enabling delivers OnEnable inside SetEnabled itself,
// while Start waits for the next frame.
TEST_F(ScriptBehaviourLifecycleTest, AddedDisabledGetsAwakeOnlyAndEnablingGivesOnEnableThenStartBeforeUpdate)
{
    GameObject* a = MakeGameObject("A");
    ScriptBehaviour* behaviour = AddDisabledScript(*a, "Lifecycle");
    EXPECT_EQ(ScriptEvents(), (Events{"A.Awake"}));
    EXPECT_EQ(Frame(), Events{});

    ScriptEvents().clear();
    behaviour->SetEnabled(true);
    EXPECT_EQ(ScriptEvents(), (Events{"A.OnEnable"}));
    const Events frame = Frame();
    EXPECT_EQ(Only(frame, {"A.Start", "A.Update", "A.LateUpdate"}), (Events{"A.Start", "A.Update", "A.LateUpdate"}));
    // Start has to be the very first event of the frame, ahead of any fixed step as well as ahead
    // of Update.
    EXPECT_EQ(frame.front(), "A.Start");
    EXPECT_EQ(Count(Frame(), "A.Start"), 0);
}

// Activation, not the next frame, triggers the postponed calls: both Awake and OnEnable are
// recorded by the time SetActive returns, and only Start is left for the frame.
TEST_F(ScriptBehaviourLifecycleTest, AnInactiveGameObjectDefersAwakeUntilActivation)
{
    GameObject* a = MakeGameObject("A", false);
    ScriptBehaviour* behaviour = AddScript(*a, "Lifecycle");
    EXPECT_EQ(ScriptEvents(), Events{});
    EXPECT_FALSE(behaviour->DidAwake());
    EXPECT_EQ(Frame(), Events{});

    a->SetActive(true);
    EXPECT_EQ(ScriptEvents(), (Events{"A.Awake", "A.OnEnable"}));
    EXPECT_EQ(Frame().front(), "A.Start");
}

// Adding an enabled script with a Start leaves one record in the delayed-call manager. Calling
// Update by hand before that record is due has to run Start first, so a script's Update does not
// see an unstarted object.
TEST_F(ScriptBehaviourLifecycleTest, StartIsOneDelayedCallAndTheFirstUpdateCallTakesItsPlace)
{
    GameObject* a = MakeGameObject("A");
    ScriptBehaviour* behaviour = AddScript(*a, "Lifecycle");
    EXPECT_EQ(ScriptEvents(), (Events{"A.Awake", "A.OnEnable"}));
    EXPECT_EQ(m_Calls->GetRecordCount(), 1u);

    ScriptEvents().clear();
    behaviour->Update();
    EXPECT_EQ(ScriptEvents(), (Events{"A.Start", "A.Update"}));
    // The frame after the manual Update must not run Start a second time, and afterwards no record
    // is left. The count is read after the frame, so the test does not tell whether the record was
    // cancelled by Update or used up by the frame.
    EXPECT_EQ(Count(Frame(), "A.Start"), 0);
    EXPECT_EQ(m_Calls->GetRecordCount(), 0u);

    // A script without Start or Main schedules nothing.
    GameObject* b = MakeGameObject("B");
    AddScript(*b, "NoStart");
    EXPECT_EQ(m_Calls->GetRecordCount(), 0u);
}

TEST_F(ScriptBehaviourLifecycleTest, DisablingBeforeStartCancelsItAndEnablingSchedulesItAgain)
{
    GameObject* a = MakeGameObject("A");
    ScriptBehaviour* behaviour = AddScript(*a, "Lifecycle");
    ScriptEvents().clear();
    // Disabling removes the pending record at once, so the count drops from 1 to 0 without a frame
    // in between, and the frame that follows finds nothing to call.
    behaviour->SetEnabled(false);
    EXPECT_EQ(ScriptEvents(), (Events{"A.OnDisable"}));
    EXPECT_EQ(m_Calls->GetRecordCount(), 0u);
    EXPECT_EQ(Frame(), Events{});

    behaviour->SetEnabled(true);
    EXPECT_EQ(m_Calls->GetRecordCount(), 1u);
    EXPECT_EQ(Count(Frame(), "A.Start"), 1);
    // Once Start has run, another disable and enable must not schedule it again; Start happens
    // once per instance, unlike OnEnable.
    behaviour->SetEnabled(false);
    behaviour->SetEnabled(true);
    EXPECT_EQ(Count(Frame(), "A.Start"), 0);
}

TEST_F(ScriptBehaviourLifecycleTest, UpdatePassesFollowTheExecutionOrder)
{
    // The cache for the class is created with order -5 before any behaviour uses it, and the
    // behaviour added below picks that order up. "Late" is added first, so plain insertion order
    // would give the opposite result to the one expected.
    ScriptAssetCache* early = GetOrCreateScriptAssetCache(Script("Lifecycle"), -5);
    GameObject* late = MakeGameObject("Late");
    AddScript(*late, "NoStart");
    GameObject* first = MakeGameObject("Early");
    ScriptBehaviour* earlyBehaviour = AddScript(*first, "Lifecycle");
    EXPECT_EQ(earlyBehaviour->GetExecutionOrder(), -5);
    EXPECT_EQ(GetObjectExecutionOrder(earlyBehaviour->GetInstanceID()), -5);
    // Index 1 is the script, since the game object's transform takes index 0.
    EXPECT_LT(GetObjectExecutionOrder(earlyBehaviour->GetInstanceID()),
              GetObjectExecutionOrder(late->GetComponentAtIndex(1)->GetInstanceID()));
    EXPECT_TRUE(IsLowerExecutionOrder(earlyBehaviour->GetInstanceID(), late->GetComponentAtIndex(1)->GetInstanceID()));
    // An ID that belongs to a game object, and the null ID, both give the neutral order 0 instead
    // of failing.
    EXPECT_EQ(GetObjectExecutionOrder(late->GetInstanceID()), 0);
    EXPECT_EQ(GetObjectExecutionOrder(kInstanceIDNone), 0);

    // This frame's events are dropped: it gets the pending Start out of the way, and the order is
    // checked on the next, ordinary frame.
    Frame();
    EXPECT_EQ(Only(Frame(), {"Early.Update", "Late.Update"}), (Events{"Early.Update", "Late.Update"}));
    // Gives back the reference taken by GetOrCreateScriptAssetCache at the top of the test.
    ScriptAssetCache::Release(early);
}

TEST_F(ScriptBehaviourLifecycleTest, AnExceptionInAwakeDisablesTheBehaviour)
{
    // Hooks are keyed by event text, so this one can be set before the object exists. It has to
    // be, because Awake already runs inside AddScript.
    SetScriptHook("A.Awake", [](ScriptBehaviour&) { RaiseScriptException(); });
    GameObject* a = MakeGameObject("A");
    LogCapture log;
    ScriptBehaviour* behaviour = AddScript(*a, "Lifecycle");
    EXPECT_FALSE(log.Text().empty()); // the exception entry (this world has no managed exception texts)
    // The failed Awake leaves the behaviour disabled but still attached, so the pointer stays
    // usable. OnEnable is skipped, no Start is scheduled, and the update passes leave it out.
    EXPECT_FALSE(behaviour->GetEnabled());
    EXPECT_EQ(Count(ScriptEvents(), "A.OnEnable"), 0);
    EXPECT_EQ(m_Calls->GetRecordCount(), 0u);
    EXPECT_EQ(Only(Frame(), {"A.Start", "A.Update"}), Events{});
}

TEST_F(ScriptBehaviourLifecycleTest, DestroyingItsObjectInAwakeStopsTheRegistration)
{
    SetScriptHook("A.Awake", [](ScriptBehaviour& self) { DestroyObjectWithRules(&self.GetGameObject(), false); });
    GameObject* a = MakeGameObject("A");
    // The ID is saved now because the game object is gone once AddComponent returns, and the
    // pointer must not be used after that.
    const InstanceID id = a->GetInstanceID();
    core::string error(kMemTempAlloc);
    // AddComponent must notice that the component died during its own Awake and return null, not a
    // dangling pointer. None of the later steps may run either: no OnEnable, no Start record,
    // nothing in the update lists.
    EXPECT_EQ(AddComponent(*a, TypeOf<ScriptBehaviour>(), Script("Lifecycle"), nullptr, &error), nullptr);
    EXPECT_EQ(FindObjectInInstanceIDMap(id), nullptr);
    EXPECT_EQ(Count(ScriptEvents(), "A.OnEnable"), 0);
    EXPECT_EQ(m_Calls->GetRecordCount(), 0u);
    EXPECT_EQ(Frame(), Events{});
}

// OnDisable and OnDestroy are paired with an earlier Awake. The inactive object held Awake back,
// so destroying it records no events at all.
TEST_F(ScriptBehaviourLifecycleTest, ABehaviourThatNeverWokeGetsNeitherOnDisableNorOnDestroy)
{
    GameObject* a = MakeGameObject("A", false);
    AddScript(*a, "Lifecycle");
    DestroyObjectWithRules(a, false);
    EXPECT_EQ(ScriptEvents(), Events{});
}

TEST_F(ScriptBehaviourLifecycleTest, DestructionDuringOnDestroyIsReportedOnce)
{
    GameObject* a = MakeGameObject("A");
    AddScript(*a, "Lifecycle");
    // A second destruction request reaching the behaviour while it runs OnDestroy.
    SetScriptHook("A.OnDestroy", [](ScriptBehaviour& self) { self.OnGameObjectDestroying(); });
    LogCapture log;
    ScriptEvents().clear();
    DestroyObjectWithRules(a, false);
    EXPECT_EQ(ScriptEvents(), (Events{"A.OnDisable", "A.OnDestroy"}));
    EXPECT_EQ(CountOccurrences(log.Text(), "DestroyImmediate should not be called on the same game object when destroying a "
                                           "ScriptBehaviour"),
              1u);
}

// Here just the component is destroyed, not its game object. The nested request is turned down
// with a log entry, the outer one finishes, and the count of 1 at the end is the transform that
// remains.
TEST_F(ScriptBehaviourLifecycleTest, DestroyingTheComponentAgainFromOnDestroyIsRefused)
{
    GameObject* a = MakeGameObject("A");
    ScriptBehaviour* behaviour = AddScript(*a, "Lifecycle");
    SetScriptHook("A.OnDestroy", [](ScriptBehaviour& self) { DestroyObjectWithRules(&self, false); });
    LogCapture log;
    ScriptEvents().clear();
    DestroyObjectWithRules(behaviour, false);
    EXPECT_EQ(ScriptEvents(), (Events{"A.OnDisable", "A.OnDestroy"}));
    EXPECT_TRUE(log.Contains("Destroying object multiple times"));
    EXPECT_EQ(a->GetComponentCount(), 1);
}

// This behaviour has no game object, so its own name supplies the "S" prefix of the events. The
// class must be set before AwakeAfterLoad, which then gives Awake and OnEnable in the same call,
// with no frame or activation involved.
TEST_F(ScriptBehaviourLifecycleTest, AScriptableInstanceWakesAndEnablesAtLoadAndDisablesWhenDestroyed)
{
    ScriptBehaviour* settings = static_cast<ScriptBehaviour*>(
        Object::CreateByType(TypeOf<ScriptBehaviour>(), TypeOf<ScriptBehaviour>(), 0, kMemBaseObject, kCreateObjectDefault));
    settings->SetName("S");
    settings->SetScriptClass(Script("Settings"));
    EXPECT_STREQ(settings->GetName(), "S");
    EXPECT_EQ(settings->GetCache()->GetScriptType(), kScriptTypeScriptableObject);
    settings->AwakeAfterLoad(kAwakeModeFromFile);
    EXPECT_EQ(ScriptEvents(), (Events{"S.Awake", "S.OnEnable"}));
    ScriptEvents().clear();
    DestroyObjectWithRules(settings, false);
    EXPECT_EQ(ScriptEvents(), (Events{"S.OnDisable", "S.OnDestroy"}));
}

TEST_F(ScriptBehaviourLifecycleTest, SetScriptAcceptsScriptsByKindAndOwner)
{
    ScriptAsset* behaviourScript = CreateScriptAssetForClass(Script("Lifecycle"));
    ScriptAsset* settingsScript = CreateScriptAssetForClass(Script("Settings"));
    // A second asset for the same class, so that the ID checks below can tell which of the two was
    // assigned.
    ScriptAsset* otherSettings = CreateScriptAssetForClass(Script("Settings"));
    ASSERT_NE(behaviourScript, nullptr);
    ASSERT_NE(settingsScript, nullptr);

    // With a game object: anything but scriptable objects.
    GameObject* a = MakeGameObject("A");
    ScriptBehaviour* onObject = AddScript(*a, "NoStart");
    // A refused script does not leave the earlier assignment in place: the script ID becomes none.
    onObject->SetScript(settingsScript->GetInstanceID());
    EXPECT_EQ(onObject->GetScriptID(), kInstanceIDNone);
    onObject->SetScript(behaviourScript->GetInstanceID());
    EXPECT_EQ(onObject->GetScriptID(), behaviourScript->GetInstanceID());
    EXPECT_EQ(onObject->GetClass(), Script("Lifecycle"));
    EXPECT_EQ(onObject->GetScriptClassName(), "Lifecycle");
    EXPECT_EQ(onObject->GetScriptFullClassName(), "Tests.Lifecycle");
    // A script that is not loaded is taken as it stands (and reported as missing while playing).
    LogCapture log;
    onObject->SetScript(987654);
    EXPECT_TRUE(log.Contains("The referenced script (Unknown) on this Behaviour is missing!"));
    EXPECT_EQ(onObject->GetScriptID(), 987654);

    // Without game object and script: anything; then with a scriptable object: anything but behaviours.
    ScriptBehaviour* loose = static_cast<ScriptBehaviour*>(
        Object::CreateByType(TypeOf<ScriptBehaviour>(), TypeOf<ScriptBehaviour>(), 0, kMemBaseObject, kCreateObjectDefault));
    loose->SetScript(settingsScript->GetInstanceID());
    EXPECT_EQ(loose->GetScriptID(), settingsScript->GetInstanceID());
    // The refusal clears the settings script that was accepted just before, so the behaviour is
    // without a script again when the next one is assigned.
    loose->SetScript(behaviourScript->GetInstanceID());
    EXPECT_EQ(loose->GetScriptID(), kInstanceIDNone);
    loose->SetScript(otherSettings->GetInstanceID());
    EXPECT_EQ(loose->GetScriptID(), otherSettings->GetInstanceID());
    // Destroyed ahead of the script assets, because it still refers to otherSettings.
    DestroyObjectWithRules(loose, false);
    // The scripts are this test's own objects.
    onObject->SetScript(kInstanceIDNone);
    for (ScriptAsset* script : {behaviourScript, settingsScript, otherSettings})
        DeleteObjectInstance(script);
}

TEST_F(ScriptBehaviourLifecycleTest, MissingScriptsWarnWhilePlayingAndResetRunsOnlyOutsidePlayMode)
{
    GameObject* a = MakeGameObject("A");
    ScriptBehaviour* behaviour = AddScript(*a, "Lifecycle");
    // Adding resets the component; the application is playing, so "Reset" is not called.
    EXPECT_EQ(Count(ScriptEvents(), "A.Reset"), 0);

    // A null class leaves a behaviour that has a class as it is; one without class reports the missing script.
    LogCapture log;
    behaviour->SetScriptClass(nullptr);
    EXPECT_EQ(log.Text(), "");
    EXPECT_EQ(behaviour->GetClass(), Script("Lifecycle"));
    ScriptBehaviour* empty = static_cast<ScriptBehaviour*>(
        Object::CreateByType(TypeOf<ScriptBehaviour>(), TypeOf<ScriptBehaviour>(), 0, kMemBaseObject, kCreateObjectDefault));
    // Attached directly, without a class, so that the warning has a game object to name. The
    // object owns the component from here on and takes it along when TearDown destroys it.
    a->AddComponentInternal(empty);
    empty->SetScriptClass(nullptr);
    EXPECT_TRUE(log.Contains("The referenced script on this Behaviour (Game Object 'A') is missing!")) << log.Text();
    // Without script or class the names are empty.
    EXPECT_EQ(empty->GetScriptClassName(), "");
    EXPECT_EQ(empty->GetScriptFullClassName(), "");
}

// Changing the class replaces the managed instance. The old wrapper is cut off from the native
// object, so its cached pointer reads null, and the new instance gets its own Start even though
// the behaviour itself is older.
TEST_F(ScriptBehaviourLifecycleTest, AssigningAnotherClassToARegisteredBehaviourReRegistersIt)
{
    GameObject* a = MakeGameObject("A");
    ScriptBehaviour* behaviour = AddScript(*a, "NoStart");
    ScriptingObjectPtr before = behaviour->GetInstance();
    ScriptEvents().clear();
    behaviour->SetScriptClass(Script("Lifecycle"));
    EXPECT_NE(behaviour->GetInstance(), before);
    EXPECT_EQ(GetCachedPtrFromScriptingWrapper(before), nullptr);
    // The behaviour had already awoken: the new instance is enabled, not woken again.
    EXPECT_EQ(ScriptEvents(), (Events{"A.OnEnable"}));
    EXPECT_EQ(Only(Frame(), {"A.Start", "A.Update"}), (Events{"A.Start", "A.Update"}));
}
} // namespace ScriptBehaviourTests

namespace ScriptBehaviourTests
{
TEST_F(ScriptBehaviourLifecycleTest, WithoutTheDelayedCallManagerStartWaitsForTheFirstUpdateAndCoroutinesEnd)
{
    // The last steps of shutdown run without the manager.
    SetManagerInTable(kManagerDelayedCall, nullptr);
    GameObject* a = MakeGameObject("A");
    ScriptBehaviour* behaviour = AddScript(*a, "Lifecycle");
    behaviour->SetEnabled(false);
    behaviour->SetEnabled(true);
    ScriptEvents().clear();
    behaviour->Update();
    EXPECT_EQ(ScriptEvents(), (Events{"A.Start", "A.Update"}));
    // A coroutine cannot be resumed without the manager, so the call returns null and none may
    // stay alive, even though this program has a step that yields.
    EXPECT_EQ(behaviour->StartCoroutineManaged2(MakeEnumerator(AddProgram("P", {[] { return ScriptingObjectPtr(nullptr); }}))),
              nullptr);
    EXPECT_EQ(GetLiveCoroutineCount(), 0);
    // The fixture still owns the manager, so the table entry is put back before TearDown. The
    // checks above are all EXPECTs, which carry on after a failure, so this line is reached in
    // that case too.
    SetManagerInTable(kManagerDelayedCall, m_Calls);
}
} // namespace ScriptBehaviourTests

namespace ScriptBehaviourTests
{
TEST_F(ScriptBehaviourLifecycleTest, OnGUIWithoutTheImmediateModeModuleIsReportedAndNeverCalled)
{
    GameObject* a = MakeGameObject("A");
    // Capturing starts before AddScript because the message is logged while the component is being
    // added, not when DoGUI is called.
    LogCapture log;
    ScriptBehaviour* behaviour = AddScript(*a, "Gui");
    EXPECT_TRUE(log.Contains("OnGUI function detected on ScriptBehaviour, but not called, because IMGUI module is stripped."))
        << log.Text();
    EXPECT_FALSE(behaviour->DoGUI(0, 0, 0));
    EXPECT_EQ(Count(ScriptEvents(), "A.Plain"), 0);
}
namespace
{
// Shared by the two recorders below, which are plain functions and cannot carry state of their
// own. It outlives a single test, so the test clears it first.
std::vector<std::string> s_FilterHookCalls;
void RecordFilterAdded(ScriptBehaviour& script)
{
    s_FilterHookCalls.push_back(std::string("add ") + script.GetGameObject().GetName());
}
void RecordFilterRemoved(ScriptBehaviour& script)
{
    s_FilterHookCalls.push_back(std::string("remove ") + script.GetGameObject().GetName());
}
// The first entry is called on enabling, the second on disabling. Being a namespace constant, it
// stays valid for as long as its address is registered.
const ScriptImageFilterHooks kRecordingFilterHooks = {&RecordFilterAdded, &RecordFilterRemoved};
} // namespace

TEST_F(ScriptBehaviourLifecycleTest, ScriptsWithAnImageMessageReachTheImageFilterHooksWhenEnabledAndDisabled)
{
    s_FilterHookCalls.clear();
    // The hooks must be in place before the scripts are added, since adding already enables them
    // and the "add" call comes from there.
    SetScriptImageFilterHooks(&kRecordingFilterHooks);
    GameObject* filtered = MakeGameObject("Filtered");
    ScriptBehaviour* filter = AddScript(*filtered, "Filter");
    GameObject* plain = MakeGameObject("Plain");
    ScriptBehaviour* lifecycle = AddScript(*plain, "Lifecycle");
    filter->SetEnabled(false);
    lifecycle->SetEnabled(false);
    // Enabling the filter again after the hooks are taken out must add no third entry. "Plain"
    // goes through the same enable and disable but has no image message, so it must not appear
    // either.
    SetScriptImageFilterHooks(nullptr);
    filter->SetEnabled(true);
    EXPECT_EQ(s_FilterHookCalls, (std::vector<std::string>{"add Filtered", "remove Filtered"}));
}
} // namespace ScriptBehaviourTests
