// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/ScriptComponents/Tests/ScriptBehaviourTestWorld.h"

#include <cstdio>
#include <cstring>
#include <map>

#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirException.h"
#include "Platform/Velmir/VelmirObject.h"
#include "Platform/Velmir/VelmirRegistration.h"
#include "Platform/Velmir/VelmirRuntime.h"
#include "Platform/Velmir/VelmirString.h"
#include "Runtime/BaseClasses/AwakeAfterLoadQueue.h"
#include "Runtime/BaseClasses/BehaviourManager.h"
#include "Runtime/BaseClasses/DelayedCallManager.h"
#include "Runtime/BaseClasses/GameManagerTable.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectDestruction.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectUtility.h"
#include "Runtime/ScriptComponents/ScriptAssemblyManager.h"
#include "Runtime/ScriptComponents/ScriptBehaviour.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Scripting/ScriptingCall.h"
#include "Runtime/Scripting/ScriptingClassLookup.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Transform/Transform.h"

namespace ScriptBehaviourTests
{
namespace
{
// Everything that scripts report ends up in this one list, in the order it happened: script
// methods append through Record, enumerators append their steps directly, and tests read it
// through ScriptEvents or Frame. It outlives a single test, so SetUp clears it.
Events s_Events;
// Keyed by the full event text, object name included, such as "A.Start".
std::map<std::string, ScriptHook> s_Hooks;

// A coroutine body written as a list of functions. Each MoveNext runs the next one and yields what
// it returns; the name is the prefix of the events it reports.
struct Program
{
    std::string name;
    std::vector<Step> steps;
};
// Enumerators refer to a program by its index and not by address, because the vector may move its
// elements when it grows.
std::vector<Program> s_Programs;
// The program that Run, RunWith and StartRoutine hand out; -1 means none has been chosen.
int s_RoutineProgram = -1;

// Appends "<object name>.<what>" and then runs the hook set for exactly that text. An instance
// without a native object is reported with "?" as its name and runs no hook.
void Record(ScriptBehaviour* behaviour, const std::string& what)
{
    const std::string event = std::string(behaviour != nullptr ? behaviour->GetName() : "?") + "." + what;
    // Recorded before the hook runs, so events caused by the hook come after the one that
    // triggered it.
    s_Events.push_back(event);
    auto hook = s_Hooks.find(event);
    if (hook != s_Hooks.end() && hook->second && behaviour != nullptr)
    {
        ScriptHook copy = hook->second; // the hook may replace itself
        copy(*behaviour);
    }
}

// A script instance: the engine object's managed layout, no fields of its own.
struct ScriptInstance : VelmirObject
{
    // The native object behind the managed instance. Script classes are registered with the size
    // of this struct, so this field has to stay where the engine's own objects keep theirs.
    void* m_CachedPtr;

    // May be null when no native object is tied to the instance; Record copes with that.
    ScriptBehaviour* Self() { return GetScriptBehaviourFromInstance(this); }
    void Note(const char* what) { Record(Self(), what); }

    void Awake() { Note("Awake"); }
    void OnEnable() { Note("OnEnable"); }
    void Start() { Note("Start"); }
    void Update() { Note("Update"); }
    void FixedUpdate() { Note("FixedUpdate"); }
    void LateUpdate() { Note("LateUpdate"); }
    void OnDisable() { Note("OnDisable"); }
    void OnDestroy() { Note("OnDestroy"); }
    void Reset() { Note("Reset"); }
    // Also registered as OnGUI of the Gui class, where it still reports "Plain". The event text is
    // fixed here and does not follow the managed name.
    void Plain() { Note("Plain"); }
    void RenderImage(VelmirObject*, VelmirObject*) { Note("OnRenderImage"); }
    void CollidingA() { Note("M80580"); }
    void CollidingB() { Note("M278083"); }
    void Poke() { Note("OnTestPoke"); }
    void EnabledOnly() { Note("OnTestEnabledOnly"); }
    // The temporary string lives until the end of the full statement, and Record makes its own
    // string from the pointer before that.
    void Hit(int32_t value) { Note(("OnTestHit " + std::to_string(value)).c_str()); }
    void CountMessage(int32_t value) { Note(("OnTestCount " + std::to_string(value)).c_str()); }
    // The %g format drops trailing zeros, so 0.5 is reported as "OnTestNudge 0.5" and 2 as
    // "OnTestNudge 2".
    void Nudge(float value)
    {
        char text[64];
        std::snprintf(text, sizeof(text), "OnTestNudge %g", value);
        Note(text);
    }
    void Flag(bool value) { Note(value ? "OnTestFlag true" : "OnTestFlag false"); }
    // The argument is no script; the cast merely reaches the native pointer that engine objects
    // share at this place. It is compared with the Transform on the script's own object to show
    // that the right one was passed.
    void TakeTransform(VelmirObject* transform)
    {
        const bool matches = transform != nullptr && static_cast<ScriptInstance*>(transform)->m_CachedPtr ==
                                                         Self()->GetGameObject().FindComponentOfType(TypeOf<Transform>());
        Note(matches ? "OnTestObject own transform" : "OnTestObject other");
    }
    // Serves both OnTestManaged and TakeObject of the Receiver class, so a call to TakeObject is
    // reported as "OnTestManaged" too.
    void TakePayload(VelmirObject* payload) { Note(payload != nullptr ? "OnTestManaged payload" : "OnTestManaged null"); }
    void TakeInt(int32_t value) { Note(("TakeInt " + std::to_string(value)).c_str()); }
    void TakeFloat(float value)
    {
        char text[64];
        std::snprintf(text, sizeof(text), "TakeFloat %g", value);
        Note(text);
    }
    void TakeDouble(double value)
    {
        char text[64];
        std::snprintf(text, sizeof(text), "TakeDouble %g", value);
        Note(text);
    }
    void TakeString(VelmirString* value) { Note(("TakeString " + VelmirStringToUTF8(value)).c_str()); }
    void TakeTwo(int32_t, int32_t) { Note("TakeTwo"); }
    // Calling this starts nothing by itself. It returns a new enumerator over the chosen program,
    // and whoever receives it decides whether to step through it, so SetRoutineProgram must have
    // been called before.
    VelmirObject* Run()
    {
        Note("Run");
        return MakeEnumerator(s_RoutineProgram);
    }
    VelmirObject* RunWith(int32_t value)
    {
        Note(("RunWith " + std::to_string(value)).c_str());
        return MakeEnumerator(s_RoutineProgram);
    }
    // Registered as the Start method of the StartRoutine class and returns an enumerator instead
    // of nothing. It reports "Start" like the ordinary version.
    VelmirObject* StartRoutine()
    {
        Note("Start");
        return MakeEnumerator(s_RoutineProgram);
    }
};

// The enumerator over a test program.
struct StepsEnumerator : VelmirObject
{
    // The fields are registered by member pointer under the same names and types, so a change here
    // has to be made in LoadBehaviourScripts as well.
    int32_t m_Program;
    int32_t m_Index;
    VelmirObject* m_Current;

    // For a program "P" with two steps, three calls report "P.0", "P.1" and "P.end" and return
    // true, true, false. The index stays at the end, so a further call would report "P.end" again.
    bool MoveNext()
    {
        Program& program = s_Programs[m_Program];
        if (m_Index >= static_cast<int32_t>(program.steps.size()))
        {
            s_Events.push_back(program.name + ".end");
            return false;
        }
        // The index moves on before the step runs, so a step that raises an exception is not
        // repeated by the next call.
        const int32_t index = m_Index++;
        s_Events.push_back(program.name + "." + std::to_string(index));
        // Cleared before the step runs: if it raises, the value yielded by the previous step does
        // not remain as the current one.
        m_Current = nullptr;
        m_Current = program.steps[index]();
        return true;
    }
    VelmirObject* GetCurrent() { return m_Current; }
};

// Has no fields. Payload and OtherPayload both use it, so they differ in nothing but their class.
struct PayloadInstance : VelmirObject
{
};

struct WaitForSecondsInstance : VelmirObject
{
    float m_Seconds;
};

// Serves both Coroutine and AsyncOperation. Each registers the one pointer under a field name of
// its own.
struct HandleInstance : VelmirObject
{
    void* m_Pointer;
};

VelmirImage* BehaviourScriptsImage()
{
    return ScriptingAssemblyGetImage(ScriptingDomainOpenAssembly(ScriptingGetCurrentDomain(), "BehaviourScripts.dll"));
}

VelmirImage* CoreModuleImage()
{
    return ScriptingAssemblyGetImage(ScriptingDomainOpenAssembly(ScriptingGetCurrentDomain(), "KorvaEngine.CoreModule.dll"));
}

// Calls a method by name on a script, which is how a coroutine is started from a string. An
// exception from the method is caught and raised again, so the caller sees it as if it had made
// the call itself.
VelmirObject* InvokeMember(VelmirObject* target, VelmirString* name, VelmirObject* argument)
{
    const std::string methodName = VelmirStringToUTF8(name);
    // Reported before the lookup, so the attempt shows in the events even when the method does not
    // exist.
    Record(GetScriptBehaviourFromInstance(target), "InvokeMember " + methodName);
    ScriptingMethodPtr method = ScriptingFindMethodByName(ScriptingObjectGetClass(target), methodName.c_str());
    if (method == nullptr)
        VelmirRaiseException(
            VelmirExceptionFromNameMessage(VelmirGetCorlib(), "System", "MissingMethodException", methodName.c_str()));
    ScriptingCall call(target, method);
    // The exception is passed on to the caller; logging it here as well would report it twice.
    call.SetLogExceptions(false);
    // A null argument means the call is made without arguments, which suits Run. RunWith needs a
    // value, for example one from BoxInt.
    if (argument != nullptr)
        call.AddObject(argument);
    ScriptingExceptionPtr exception = nullptr;
    VelmirObject* result = call.Invoke(&exception, true);
    if (exception != nullptr)
        VelmirRaiseException(exception);
    return result;
}

// Advances an enumerator by one step and writes whether it goes on into a bool at the given
// address. That address crosses the managed signature as a plain pointer value, so its type can't
// be checked.
void InvokeMoveNext(VelmirObject* enumerator, void* result)
{
    if (result == nullptr)
        VelmirRaiseException(VelmirExceptionFromNameMessage(VelmirGetCorlib(), "System", "ArgumentException", "result is null"));
    // The interface's MoveNext has no body to call. This finds the implementation in the
    // enumerator's own class, which the Implements entry of the Steps class provides.
    ScriptingMethodPtr moveNext = ScriptingObjectGetVirtualMethod(enumerator, GetCommonScriptingClasses().iEnumeratorMoveNext);
    ScriptingCall call(enumerator, moveNext);
    call.SetLogExceptions(false);
    ScriptingExceptionPtr exception = nullptr;
    VelmirObject* boxed = call.Invoke(&exception);
    // Must come before the unboxing below: after an exception there is no result to read, and the
    // caller's bool stays untouched.
    if (exception != nullptr)
        VelmirRaiseException(exception);
    *static_cast<bool*>(result) = *static_cast<const bool*>(VelmirObjectUnbox(boxed));
}

// Fills the image of BehaviourScripts.dll with classes whose methods are the C++ functions above.
// The names and signatures given here are what the engine looks up, and they often differ from the
// C++ names. The parent classes come from the core module, which must therefore be available
// first.
void LoadBehaviourScripts(VelmirImage* image)
{
    VelmirImage* coreModule = CoreModuleImage();
    VelmirClass* behaviour = VelmirClassFromName(coreModule, "KorvaEngine", "ScriptBehaviour");
    VelmirClass* scriptableObject = VelmirClassFromName(coreModule, "KorvaEngine", "ScriptableObject");
    const VelmirType* transformType = VelmirClassGetType(VelmirClassFromName(coreModule, "KorvaEngine", "Transform"));
    const VelmirType* voidType = VelmirCorlibType(kVelmirCorlibVoid);
    const VelmirType* intType = VelmirCorlibType(kVelmirCorlibInt32);
    const VelmirType* floatType = VelmirCorlibType(kVelmirCorlibSingle);
    const VelmirType* doubleType = VelmirCorlibType(kVelmirCorlibDouble);
    const VelmirType* boolType = VelmirCorlibType(kVelmirCorlibBoolean);
    const VelmirType* stringType = VelmirCorlibType(kVelmirCorlibString);
    const VelmirType* objectType = VelmirCorlibType(kVelmirCorlibObject);
    VelmirClass* enumeratorInterface = VelmirClassFromName(VelmirGetCorlib(), "System.Collections", "IEnumerator");
    const VelmirType* enumerator = VelmirClassGetType(enumeratorInterface);
    // The given size leaves room for the native pointer in ScriptInstance. Using sizeof keeps it
    // right if the struct changes.
    auto script = [image](const char* name, VelmirClass* parent) {
        return VelmirImageAddClass(image, {.nameSpace = "Tests", .name = name, .parent = parent, .size = sizeof(ScriptInstance)});
    };

    VelmirClass* payload = VelmirImageAddClass(image, {.nameSpace = "Tests", .name = "Payload", .size = sizeof(PayloadInstance)});
    // The same shape as Payload but another class, so a test can pass an object of the wrong type
    // to OnTestManaged.
    VelmirImageAddClass(image, {.nameSpace = "Tests", .name = "OtherPayload", .size = sizeof(PayloadInstance)});

    VelmirClassBuilder(script("Lifecycle", behaviour))
        .Method<&ScriptInstance::Awake>("Awake", voidType, {})
        .Method<&ScriptInstance::OnEnable>("OnEnable", voidType, {})
        .Method<&ScriptInstance::Start>("Start", voidType, {})
        .Method<&ScriptInstance::Update>("Update", voidType, {})
        .Method<&ScriptInstance::FixedUpdate>("FixedUpdate", voidType, {})
        .Method<&ScriptInstance::LateUpdate>("LateUpdate", voidType, {})
        .Method<&ScriptInstance::OnDisable>("OnDisable", voidType, {})
        .Method<&ScriptInstance::OnDestroy>("OnDestroy", voidType, {})
        .Method<&ScriptInstance::Reset>("Reset", voidType, {});
    VelmirClassBuilder(script("Gui", behaviour)).Method<&ScriptInstance::Plain>("OnGUI", voidType, {});
    const VelmirType* renderTexture = VelmirClassGetType(VelmirClassFromName(coreModule, "KorvaEngine", "RenderTexture"));
    // Needs both texture parameters in the registered signature, although the C++ method ignores
    // their values.
    VelmirClassBuilder(script("Filter", behaviour))
        .Method<&ScriptInstance::RenderImage>("OnRenderImage", voidType,
                                              {{renderTexture, "source"}, {renderTexture, "destination"}});
    // Has Awake and Update but no Start, for checking that a missing message in between does no
    // harm.
    VelmirClassBuilder(script("NoStart", behaviour))
        .Method<&ScriptInstance::Awake>("Awake", voidType, {})
        .Method<&ScriptInstance::Update>("Update", voidType, {});
    // Collects one method per parameter kind. The OnTest methods are message receivers, and the
    // Take methods are plain methods to be called by name.
    VelmirClassBuilder(script("Receiver", behaviour))
        .Method<&ScriptInstance::Hit>("OnTestHit", voidType, {{intType, "strength"}})
        .Method<&ScriptInstance::Poke>("OnTestPoke", voidType, {})
        .Method<&ScriptInstance::CountMessage>("OnTestCount", voidType, {{intType, "count"}})
        .Method<&ScriptInstance::EnabledOnly>("OnTestEnabledOnly", voidType, {})
        .Method<&ScriptInstance::Nudge>("OnTestNudge", voidType, {{floatType, "amount"}})
        .Method<&ScriptInstance::Flag>("OnTestFlag", voidType, {{boolType, "on"}})
        .Method<&ScriptInstance::TakeTransform>("OnTestObject", voidType, {{transformType, "transform"}})
        .Method<&ScriptInstance::TakePayload>("OnTestManaged", voidType, {{VelmirClassGetType(payload), "payload"}})
        .Method<&ScriptInstance::TakeInt>("TakeInt", voidType, {{intType, "value"}})
        .Method<&ScriptInstance::TakeFloat>("TakeFloat", voidType, {{floatType, "value"}})
        .Method<&ScriptInstance::TakeDouble>("TakeDouble", voidType, {{doubleType, "value"}})
        .Method<&ScriptInstance::TakeString>("TakeString", voidType, {{stringType, "value"}})
        .Method<&ScriptInstance::TakeTwo>("TakeTwo", voidType, {{intType, "a"}, {intType, "b"}})
        .Method<&ScriptInstance::TakePayload>("TakeObject", voidType, {{objectType, "value"}})
        .Method<&ScriptInstance::Plain>("Plain", voidType, {})
        // Two names with the same XXH32 hash under the lookup cache's seed.
        .Method<&ScriptInstance::CollidingA>("M80580", voidType, {})
        .Method<&ScriptInstance::CollidingB>("M278083", voidType, {})
        .Method<&ScriptInstance::Run>("Run", enumerator, {});
    // Derives from ScriptableObject, not from ScriptBehaviour, but uses the same instance struct
    // and so reports its messages in the same way.
    VelmirClassBuilder(script("Settings", scriptableObject))
        .Method<&ScriptInstance::Awake>("Awake", voidType, {})
        .Method<&ScriptInstance::OnEnable>("OnEnable", voidType, {})
        .Method<&ScriptInstance::OnDisable>("OnDisable", voidType, {})
        .Method<&ScriptInstance::OnDestroy>("OnDestroy", voidType, {})
        .Method<&ScriptInstance::Reset>("Reset", voidType, {});
    // A scriptable object class outside any namespace.
    VelmirClassBuilder(VelmirImageAddClass(
                           image, {.nameSpace = "", .name = "Loose", .parent = scriptableObject, .size = sizeof(ScriptInstance)}))
        .Method<&ScriptInstance::Awake>("Awake", voidType, {});
    VelmirClassBuilder(script("StartRoutine", behaviour)).Method<&ScriptInstance::StartRoutine>("Start", enumerator, {});
    // Update gives one event per frame, which shows that the script is still running even when its
    // coroutines are stopped.
    VelmirClassBuilder(script("Routines", behaviour))
        .Method<&ScriptInstance::Run>("Run", enumerator, {})
        .Method<&ScriptInstance::RunWith>("RunWith", enumerator, {{intType, "value"}})
        .Method<&ScriptInstance::Update>("Update", voidType, {});
    // Implements ties the interface's two methods to the ones registered just before. Without it,
    // the lookup in InvokeMoveNext would find no implementation.
    VelmirClassBuilder(VelmirImageAddClass(image, {.nameSpace = "Tests", .name = "Steps", .size = sizeof(StepsEnumerator)}))
        .Field("m_Program", intType, &StepsEnumerator::m_Program)
        .Field("m_Index", intType, &StepsEnumerator::m_Index)
        .Field("m_Current", objectType, &StepsEnumerator::m_Current)
        .Method<&StepsEnumerator::MoveNext>("MoveNext", boolType, {})
        .Method<&StepsEnumerator::GetCurrent>("get_Current", objectType, {})
        .Implements(enumeratorInterface, {{"MoveNext", "MoveNext"}, {"get_Current", "get_Current"}});
}

// Not reset between tests, because the registration is made for the whole process and not for one
// fixture.
bool s_AssemblyRegistered = false;

// The two lists run in parallel: an entry in types belongs to the name at the same position, so
// BehaviourScripts.dll, at index 5, gets the 1 at index 5. Adding an assembly means adding to
// both.
void UseBehaviourAssemblyList(ScriptAssemblyManager& manager)
{
    dynamic_array<core::string> names(kMemTempAlloc);
    for (const char* name : {"KorvaEngine.dll", "KorvaEngine.CoreModule.dll", "KorvaEngine.TestModule.dll", "Game.dll",
                             "GameScripts.dll", "BehaviourScripts.dll"})
        names.push_back(core::string(name));
    dynamic_array<int32_t> types(kMemTempAlloc);
    for (int32_t type : {0, 2, 0, 1, 1, 1})
        types.push_back(type);
    manager.SetAssemblyList(names, types);
}

ScriptingObjectPtr NewCoreObject(const char* className)
{
    return ScriptingInstantiateObject(VelmirClassFromName(CoreModuleImage(), "KorvaEngine", className));
}
} // namespace

// Returns the live list and not a copy, so tests can clear it through this reference.
Events& ScriptEvents()
{
    return s_Events;
}

// Keeps the matching events in the order they happened, repeats included. The whole text has to
// match: "A.Plain" does not select "A.Plain2".
Events Only(const Events& events, std::initializer_list<const char*> wanted)
{
    Events out;
    for (const std::string& event : events)
        for (const char* name : wanted)
            if (event == name)
                out.push_back(event);
    return out;
}

int Count(const Events& events, const std::string& event)
{
    int count = 0;
    for (const std::string& each : events)
        count += each == event ? 1 : 0;
    return count;
}

// A second hook for the same event replaces the first. Hooks last until they are replaced or until
// the fixture clears them.
void SetScriptHook(const std::string& event, ScriptHook hook)
{
    s_Hooks[event] = std::move(hook);
}

// For use inside a step or hook, to make a script fail with a managed exception of known type and
// text.
void RaiseScriptException()
{
    VelmirRaiseException(VelmirExceptionFromNameMessage(VelmirGetCorlib(), "System", "ArgumentException", "script failure"));
}

// Adds to the core module the classes that coroutines yield and the two static helpers that step
// them. The instance sizes and fields come from the structs above, so native code and tests read
// the same places.
void AddCoreModuleCoroutineClasses(VelmirImage* image)
{
    const VelmirType* voidType = VelmirCorlibType(kVelmirCorlibVoid);
    const VelmirType* floatType = VelmirCorlibType(kVelmirCorlibSingle);
    const VelmirType* objectType = VelmirCorlibType(kVelmirCorlibObject);
    const VelmirType* stringType = VelmirCorlibType(kVelmirCorlibString);
    const VelmirType* intPtrType = VelmirCorlibType(kVelmirCorlibIntPtr);
    constexpr uint32_t kStatic = kVelmirMethodAttributePublic | kVelmirMethodAttributeHideBySig | kVelmirMethodAttributeStatic;

    VelmirClass* yieldInstruction = VelmirImageAddClass(image, {.nameSpace = "KorvaEngine", .name = "YieldInstruction"});
    VelmirClassBuilder(VelmirImageAddClass(image, {.nameSpace = "KorvaEngine",
                                                   .name = "WaitForSeconds",
                                                   .parent = yieldInstruction,
                                                   .size = sizeof(WaitForSecondsInstance)}))
        .Field("m_Seconds", floatType, &WaitForSecondsInstance::m_Seconds);
    // The two classes here carry no data. Their type alone tells the scheduler when to resume.
    VelmirImageAddClass(image, {.nameSpace = "KorvaEngine", .name = "WaitForFixedUpdate", .parent = yieldInstruction});
    VelmirImageAddClass(image, {.nameSpace = "KorvaEngine", .name = "WaitForEndOfFrame", .parent = yieldInstruction});
    VelmirClassBuilder(
        VelmirImageAddClass(
            image, {.nameSpace = "KorvaEngine", .name = "Coroutine", .parent = yieldInstruction, .size = sizeof(HandleInstance)}))
        .Field("m_CoroutinePtr", intPtrType, &HandleInstance::m_Pointer);
    VelmirClassBuilder(
        VelmirImageAddClass(
            image,
            {.nameSpace = "KorvaEngine", .name = "AsyncOperation", .parent = yieldInstruction, .size = sizeof(HandleInstance)}))
        .Field("m_OperationPtr", intPtrType, &HandleInstance::m_Pointer);
    // Both helpers are free functions without an instance, so they have to be registered with the
    // static attribute.
    VelmirClassBuilder(VelmirImageAddClass(image, {.nameSpace = "KorvaEngine", .name = "SetupCoroutine"}))
        .Method<&InvokeMember>("InvokeMember", objectType,
                               {{objectType, "behaviour"}, {stringType, "name"}, {objectType, "variable"}}, kStatic)
        .Method<&InvokeMoveNext>("InvokeMoveNext", voidType, {{objectType, "enumerator"}, {intPtrType, "returnValueAddress"}},
                                 kStatic);
}

// Returns the index under which enumerators find the program. It is valid until the next SetUp
// empties the list.
int AddProgram(const std::string& name, std::vector<Step> steps)
{
    s_Programs.push_back(Program{name, std::move(steps)});
    return static_cast<int>(s_Programs.size()) - 1;
}

// Each call gives a new enumerator at step 0, so one program can be run several times, even at
// once.
ScriptingObjectPtr MakeEnumerator(int program)
{
    VelmirClass* klass = VelmirClassFromName(BehaviourScriptsImage(), "Tests", "Steps");
    StepsEnumerator* enumerator = static_cast<StepsEnumerator*>(ScriptingInstantiateObject(klass));
    enumerator->m_Program = program;
    enumerator->m_Index = 0;
    enumerator->m_Current = nullptr;
    return enumerator;
}

void SetRoutineProgram(int program)
{
    s_RoutineProgram = program;
}

ScriptingObjectPtr BoxInt(int32_t value)
{
    return VelmirValueBox(VelmirGetCorlibClass(kVelmirCorlibInt32), &value);
}

ScriptingObjectPtr WaitForSeconds(float seconds)
{
    ScriptingObjectPtr wait = NewCoreObject("WaitForSeconds");
    // Written straight into the field without any check, which is how a test can pass on a NaN.
    static_cast<WaitForSecondsInstance*>(wait)->m_Seconds = seconds;
    return wait;
}

ScriptingObjectPtr WaitForFixedUpdate()
{
    return NewCoreObject("WaitForFixedUpdate");
}

ScriptingObjectPtr WaitForEndOfFrame()
{
    return NewCoreObject("WaitForEndOfFrame");
}

// Order matters here: the assembly is registered and listed before the manager awakes, and the
// recorded state is cleared last, so nothing from start-up reaches the test.
void ScriptBehaviourTest::SetUp()
{
    ScriptingManagerTest::SetUp();
    // Registering is done once per process, while the fixture is set up anew for every test.
    if (!s_AssemblyRegistered)
    {
        VelmirRegisterAssembly("BehaviourScripts.dll", &LoadBehaviourScripts);
        s_AssemblyRegistered = true;
    }
    UseBehaviourAssemblyList(*m_Manager);
    {
        // The world's core module lacks most core classes; their lookups log while the manager starts.
        LogCapture startUpLog;
        m_Manager->AwakeAfterLoad(0);
    }
    m_Calls = static_cast<DelayedCallManager*>(Object::CreateByType(TypeOf<DelayedCallManager>(), TypeOf<DelayedCallManager>(), 0,
                                                                    kMemBaseObject, kCreateObjectDefault));
    // The table makes this manager the one that the engine finds for delayed calls, while m_Calls
    // lets the fixture update it directly.
    SetManagerInTable(kManagerDelayedCall, m_Calls);
    s_Events.clear();
    s_Hooks.clear();
    s_Programs.clear();
    s_RoutineProgram = -1;
}

// Takes things down in reverse: objects first, while the call manager still exists, then that
// manager, then the base fixture.
void ScriptBehaviourTest::TearDown()
{
    // Destroying objects sends messages such as OnDestroy, and a test's hooks must not run on
    // those.
    s_Hooks.clear();
    // Ids are kept instead of pointers because a test may already have destroyed an object. Its id
    // then finds nothing and is skipped.
    for (InstanceID id : m_Objects)
        if (Object* object = FindObjectInInstanceIDMap(id))
            DestroyObjectWithRules(object, true);
    m_Objects.clear();
    // Destroyed objects' pending calls are dropped here.
    m_Calls->ClearAll();
    DeleteObjectInstance(m_Calls);
    // Cleared before the base fixture goes on, so that nothing reaches the deleted manager through
    // the table.
    SetManagerInTable(kManagerDelayedCall, nullptr);
    ScriptingManagerTest::TearDown();
}

ScriptingClassPtr ScriptBehaviourTest::Script(const char* name) const
{
    return m_Manager->FindClass("BehaviourScripts.dll", "Tests", name);
}

// The object gets a Transform, and the final nullptr ends the list of component names. Its id is
// noted for TearDown.
GameObject* ScriptBehaviourTest::MakeGameObject(const char* name, bool active)
{
    GameObject* gameObject = CreateGameObject(core::string(name), active, 0, "Transform", nullptr);
    m_Objects.push_back(gameObject->GetInstanceID());
    return gameObject;
}

// Goes through the ordinary AddComponent with its rules. A refusal fails the test with the reason
// as text and returns null.
ScriptBehaviour* ScriptBehaviourTest::AddScript(GameObject& gameObject, const char* className)
{
    core::string error(kMemTempAlloc);
    Component* component = AddComponent(gameObject, TypeOf<ScriptBehaviour>(), Script(className), nullptr, &error);
    EXPECT_NE(component, nullptr) << error.c_str();
    return static_cast<ScriptBehaviour*>(component);
}

// Builds the behaviour by hand, because AddComponent would give no chance to disable it before it
// awakes. Disabling, attaching and setting the class must all come before AwakeAfterLoad.
ScriptBehaviour* ScriptBehaviourTest::AddDisabledScript(GameObject& gameObject, const char* className)
{
    ScriptBehaviour* behaviour = static_cast<ScriptBehaviour*>(
        Object::CreateByType(TypeOf<ScriptBehaviour>(), TypeOf<ScriptBehaviour>(), 0, kMemBaseObject, kCreateObjectDefault));
    behaviour->SetEnabled(false);
    gameObject.AddComponentInternal(behaviour);
    behaviour->SetScriptClass(Script(className));
    behaviour->AwakeAfterLoad(kAwakeModeCreatedOrCloned);
    return behaviour;
}

// Plays one frame of 1/30 s in a fixed order: delayed start-up calls, fixed steps, Update, delayed
// calls of the frame, LateUpdate, and a last round of delayed calls. Tests that compare event
// order depend on this sequence.
void ScriptBehaviourTest::RunFrame()
{
    // The clock has to move before the time manager reads it, otherwise the frame would have no
    // length.
    m_Time.Clock().Advance(1.0 / 30.0);
    TimeManager& time = m_Time.Time();
    time.Update();
    m_Calls->Update(kRunStartupFrame);
    // May run no times, once or more often, depending on how much fixed time the frame has built
    // up. Delayed calls come before FixedUpdate in each step.
    while (time.StepFixedTime())
    {
        m_Calls->Update(kRunFixedFrameRate);
        GetFixedBehaviourManager().Update();
    }
    GetBehaviourManager().Update();
    m_Calls->Update(kRunDynamicFrameRate);
    GetLateBehaviourManager().Update();
    m_Calls->Update(32);
}

// Events from before the call are lost, so anything a start call reported must be read first. The
// result is a copy and is not changed by later frames.
Events ScriptBehaviourTest::Frame()
{
    s_Events.clear();
    RunFrame();
    return s_Events;
}
} // namespace ScriptBehaviourTests
