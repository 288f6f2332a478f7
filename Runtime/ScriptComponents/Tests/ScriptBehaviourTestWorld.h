// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Script classes whose methods run, for the script behaviour, message and coroutine tests, and a fixture with a
// scripting manager over them, a time manager on a hand-driven clock, a delayed-call manager and a small player
// loop over the delayed-call passes and the behaviour lists.
//
//   "BehaviourScripts.dll"  Tests.Lifecycle, NoStart, Gui, Receiver, Payload, OtherPayload, Settings and Loose (no
//                           namespace; scriptable objects), StartRoutine (an enumerator-returning Start), Routines and the
//                           enumerator Tests.Steps, whose steps are programs a test writes.
//
// Every script method records "<object name>.<method>" (arguments after a space); a test can hook an event to
// act inside the call (raise, destroy, send a message, start or stop a coroutine).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "Runtime/Input/Tests/TimeManagerTestWorld.h"
#include "Runtime/ScriptComponents/Tests/ScriptingManagerTestWorld.h"
#include "Runtime/Utilities/ScriptingTypes.h"

class DelayedCallManager;
class GameObject;
class ScriptBehaviour;
struct VelmirImage;

namespace ScriptBehaviourTests
{
using Events = std::vector<std::string>;
/// What the scripts recorded since the last clear.
Events& ScriptEvents();
/// The events that are among `wanted`, in order.
Events Only(const Events& events, std::initializer_list<const char*> wanted);
int Count(const Events& events, const std::string& event);
/// Runs `hook` inside the script call that records `event`; the behaviour is the call's receiver.
using ScriptHook = std::function<void(ScriptBehaviour& behaviour)>;
void SetScriptHook(const std::string& event, ScriptHook hook);
/// Raises a managed System.ArgumentException (from inside a hook).
[[noreturn]] void RaiseScriptException();

/// The core module's coroutine classes (yield instructions, Coroutine, AsyncOperation, SetupCoroutine); called
/// by the core module loader of the scripting manager's test world.
void AddCoreModuleCoroutineClasses(VelmirImage* image);

// One step of an enumerator program: records "<program>.<index>", then gives the value yielded (null for
// `yield return null`).
using Step = std::function<ScriptingObjectPtr()>;
/// A new program; its enumerators run the steps in order and end after the last.
int AddProgram(const std::string& name, std::vector<Step> steps);
/// A new Tests.Steps enumerator over the program.
ScriptingObjectPtr MakeEnumerator(int program);
/// The program Tests.Routines::Run and Tests.StartRoutine::Start return an enumerator over.
void SetRoutineProgram(int program);
/// Yield values.
ScriptingObjectPtr BoxInt(int32_t value);
ScriptingObjectPtr WaitForSeconds(float seconds);
ScriptingObjectPtr WaitForFixedUpdate();
ScriptingObjectPtr WaitForEndOfFrame();

class ScriptBehaviourTest : public ScriptingManagerTests::ScriptingManagerTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    ScriptingClassPtr Script(const char* name) const;
    /// A game object with a transform, destroyed by TearDown when still there.
    GameObject* MakeGameObject(const char* name, bool active = true);
    /// Adds the script class as a component (AddComponent: reset, then awake).
    ScriptBehaviour* AddScript(GameObject& gameObject, const char* className);
    /// Adds the script class as a disabled component, then awakes it.
    ScriptBehaviour* AddDisabledScript(GameObject& gameObject, const char* className);
    /// One frame of 1/30 s: start-of-frame calls, fixed steps (calls, FixedUpdate), Update, frame calls,
    /// LateUpdate, end-of-frame calls.
    void RunFrame();
    /// Clears the recorded events, runs one frame and returns what the scripts recorded.
    Events Frame();

    TimeManagerTestWorld m_Time;
    DelayedCallManager* m_Calls = nullptr;
    std::vector<InstanceID> m_Objects;
};
} // namespace ScriptBehaviourTests
