// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/KorvaEngine/CoreModule/Events.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/ManagedExceptions.h"
#include "Managed/KorvaEngine/CoreModule/Object.h"
#include "Managed/KorvaEngine/CoreModule/SceneManagement.h"
#include "Managed/KorvaEngine/CoreModule/Tests/CoreModuleTestWorld.h"
#include "Platform/Velmir/BaseLibrary/VelmirCollections.h"
#include "Platform/Velmir/BaseLibrary/VelmirDelegate.h"
#include "Platform/Velmir/BaseLibrary/VelmirGenerics.h"
#include "Platform/Velmir/BaseLibrary/VelmirReflection.h"
#include "Platform/Velmir/VelmirArray.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirInvoke.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirRegistration.h"
#include "Platform/Velmir/VelmirRuntime.h"
#include "Platform/Velmir/VelmirString.h"

namespace CoreModuleTests
{
namespace EventsTests
{
namespace
{
using namespace KorvaEngine::Events;

// Fires KorvaEvents at listeners that write a line into s_EventsCalls, so one comparison checks
// who was called, in which order and with which arguments. Listeners come in two kinds: persistent
// ones, stored as target, method name and mode and looked up by name, and runtime ones, added as
// delegates. The target classes are registered in a test assembly because the lookup by name goes
// through metadata. SetUp opens that assembly and clears the list before a test builds its events.
std::vector<std::string> s_EventsCalls;
KorvaEvent* s_Event = nullptr;          // the event a listener adds to while it fires
VelmirDelegate* s_LateAction = nullptr; // what it adds

// Turns an argument into something readable in a call line: "null" for null, the content for a
// string, and the bare class name for other objects, so a Receiver argument prints as "Receiver".
std::string Text(VelmirObject* object)
{
    if (object == nullptr)
        return "null";
    if (VelmirObjectGetClass(object) == VelmirGetCorlibClass(kVelmirCorlibString))
        return VelmirStringToUTF8(static_cast<VelmirString*>(object));
    return VelmirClassGetName(VelmirObjectGetClass(object));
}

// Script classes: targets with methods of every shape the persistent listeners look for.
struct ReceiverBase : KorvaEngine::Object
{
    // Registered as private and present on the base alone, so a listener on a Receiver finds it
    // only if the search climbs the class chain and accepts private methods.
    void Hidden() { s_EventsCalls.push_back("Base.Hidden"); }
    // Shares its name with Receiver::Named but takes an int. The pair tests that the search looks
    // at parameter types and not just at names.
    void Named(int32_t value) { s_EventsCalls.push_back("Base.Named " + std::to_string(value)); }
};
struct Receiver : ReceiverBase
{
    void Ping() { s_EventsCalls.push_back("Receiver.Ping"); }
    void TakeInt(int32_t value) { s_EventsCalls.push_back("TakeInt " + std::to_string(value)); }
    // The float is cut to an int so that the line has no decimals: 2.0f is recorded as "TakeFloat
    // 2".
    void TakeFloat(float value) { s_EventsCalls.push_back("TakeFloat " + std::to_string(static_cast<int>(value))); }
    void TakeObject(KorvaEngine::Object* value) { s_EventsCalls.push_back("TakeObject " + Text(value)); }
    void TakeString(VelmirString* value) { s_EventsCalls.push_back("TakeString " + Text(value)); }
    void Named(VelmirObject* value) { s_EventsCalls.push_back("Receiver.Named " + Text(value)); }
    // Takes a narrower type than TakeObject, which makes it possible to offer an object argument
    // that does not fit.
    void TakeReceiver(Receiver* value) { s_EventsCalls.push_back("TakeReceiver " + Text(value)); }
    void OnLoaded(KorvaEngine::Scene scene, KorvaEngine::LoadSceneMode mode)
    {
        s_EventsCalls.push_back("OnLoaded " + std::to_string(scene.m_Handle) + " " + std::to_string(static_cast<int>(mode)));
    }
    // Raises without recording a line first, so a test that sees an empty list knows that no other
    // listener ran either.
    void Fail() { KorvaEngine::RaiseArgumentException("listener failed"); }
    // Adds a listener to the event that is being fired at that moment. s_Event and s_LateAction
    // have to be set before the firing.
    void AddLate()
    {
        s_EventsCalls.push_back("AddLate");
        s_Event->AddListener(s_LateAction);
    }
    void Two(VelmirString* a, VelmirString* b) { s_EventsCalls.push_back("Two " + Text(a) + " " + Text(b)); }
};
// Derives straight from VelmirObject and not from the engine's Object, so it has no m_CachedPtr
// that could mark it as destroyed.
struct Plain : VelmirObject
{
    void Ping() { s_EventsCalls.push_back("Plain.Ping"); }
    void Late() { s_EventsCalls.push_back("Plain.Late"); }
};

// Both class pointers are filled in by LoadEventTestTypes and can be used once SetUp has opened
// the assembly.
VelmirClass* s_ReceiverClass = nullptr;
VelmirClass* s_PlainClass = nullptr;

// Describes the test classes to the runtime. The order matters: the base has to exist before
// Receiver can name it as parent, and s_ReceiverClass must be assigned before its methods are
// added, because TakeReceiver uses that class as its parameter type.
void LoadEventTestTypes(VelmirImage* image)
{
    const KorvaEngine::CoreModuleClasses& core = KorvaEngine::GetCoreModuleClasses();
    const VelmirType* voidType = VelmirCorlibType(kVelmirCorlibVoid);
    const VelmirType* intType = VelmirCorlibType(kVelmirCorlibInt32);
    const VelmirType* stringType = VelmirCorlibType(kVelmirCorlibString);
    // Used for both methods of the base, so finding them proves that the listener search is not
    // limited to public methods.
    constexpr uint32_t kPrivate = kVelmirMethodAttributePrivate | kVelmirMethodAttributeHideBySig;
    VelmirClass* base = VelmirImageAddClass(
        image, {.nameSpace = "Tests", .name = "ReceiverBase", .parent = core.object, .size = sizeof(ReceiverBase)});
    VelmirClassBuilder(base)
        .Method<&ReceiverBase::Hidden>("Hidden", voidType, {}, kPrivate)
        .Method<&ReceiverBase::Named>("Named", voidType, {{intType, "value"}}, kPrivate);
    s_ReceiverClass =
        VelmirImageAddClass(image, {.nameSpace = "Tests", .name = "Receiver", .parent = base, .size = sizeof(Receiver)});
    // The names given here are what persistent listeners store and search for. A name that differs
    // from the one in a test would make its listener resolve to nothing.
    VelmirClassBuilder(s_ReceiverClass)
        .Method<&Receiver::Ping>("Ping", voidType, {})
        .Method<&Receiver::TakeInt>("TakeInt", voidType, {{intType, "value"}})
        .Method<&Receiver::TakeFloat>("TakeFloat", voidType, {{VelmirCorlibType(kVelmirCorlibSingle), "value"}})
        .Method<&Receiver::TakeObject>("TakeObject", voidType, {{VelmirClassGetType(core.object), "value"}})
        .Method<&Receiver::TakeString>("TakeString", voidType, {{stringType, "value"}})
        .Method<&Receiver::Named>("Named", voidType, {{VelmirCorlibType(kVelmirCorlibObject), "value"}})
        .Method<&Receiver::TakeReceiver>("TakeReceiver", voidType, {{VelmirClassGetType(s_ReceiverClass), "value"}})
        .Method<&Receiver::OnLoaded>(
            "OnLoaded", voidType, {{VelmirClassGetType(core.scene), "scene"}, {VelmirClassGetType(core.loadSceneMode), "mode"}})
        .Method<&Receiver::Fail>("Fail", voidType, {})
        .Method<&Receiver::AddLate>("AddLate", voidType, {})
        .Method<&Receiver::Two>("Two", voidType, {{stringType, "a"}, {stringType, "b"}});
    s_PlainClass = VelmirImageAddClass(image, {.nameSpace = "Tests", .name = "Plain", .size = sizeof(Plain)});
    VelmirClassBuilder(s_PlainClass).Method<&Plain::Ping>("Ping", voidType, {}).Method<&Plain::Late>("Late", voidType, {});
}

// Returns the first method with this name and does not compare signatures, or null if the class
// lists none. The iterator has to start as null and carries the position from one call to the
// next.
const VelmirMethod* MethodOf(VelmirClass* klass, const char* name)
{
    void* iterator = nullptr;
    while (const VelmirMethod* method = VelmirClassGetMethods(klass, &iterator))
        if (std::strcmp(VelmirMethodGetName(method), name) == 0)
            return method;
    return nullptr;
}

class EventsTest : public CoreModuleTest
{
protected:
    void SetUp() override
    {
        CoreModuleTest::SetUp();
        // The assembly is registered once per process but opened for each test. The base SetUp
        // runs earlier because the loader reads the core module's classes.
        static bool registered = false;
        if (!registered)
        {
            VelmirRegisterAssembly("EventTests.dll", &LoadEventTestTypes);
            registered = true;
        }
        ASSERT_NE(VelmirDomainAssemblyOpen(VelmirDomainGet(), "EventTests.dll"), nullptr);
        s_EventsCalls.clear();
    }

    // The wrapper counts as a live engine object until a test sets its m_CachedPtr to null.
    Receiver* NewReceiver() { return static_cast<Receiver*>(NewLiveWrapper(s_ReceiverClass)); }
    static Plain* NewPlain() { return static_cast<Plain*>(VelmirObjectNew(s_PlainClass)); }
    // Makes an action without parameters: entry 0 of eventAction is the parameterless class.
    // Events that carry arguments need a delegate from EventFamilyInstance instead, as the int
    // tests build it.
    static VelmirDelegate* Action(VelmirObject* target, const char* method)
    {
        return VelmirDelegateCreate(GetEventClasses().eventAction[0], target, MethodOf(VelmirObjectGetClass(target), method));
    }
    // The number of argument classes selects the member of the event family; the empty default
    // gives the event without arguments.
    static KorvaEvent* NewEvent(std::initializer_list<VelmirClass*> arguments = {})
    {
        std::vector<VelmirClass*> list(arguments);
        return KorvaEvent::New(EventFamilyInstance(GetEventClasses().korvaEvent, list));
    }
    // Appends a persistent listener to the event's stored group.
    static PersistentListener* AddPersistent(KorvaEvent* event, KorvaEngine::Object* target, const char* method, int32_t mode)
    {
        // Fills the entry field by field, the way stored data would set it, instead of going
        // through AddListener.
        auto* listener = static_cast<PersistentListener*>(VelmirObjectNew(GetEventClasses().persistentListener));
        listener->Construct();
        listener->m_Instance = target;
        listener->m_MethodName = VelmirStringNew(method);
        listener->m_Mode = mode;
        // The list takes the address of the element, so the address of the pointer variable is
        // passed and not the listener itself.
        VelmirListAdd(event->m_PersistentGroup->m_Entries, &listener);
        // Tells the event that its stored entries changed. The calls are built at the next firing,
        // which is why callers can still fill in m_Arguments on the returned listener.
        event->OnAfterDeserialize();
        return listener;
    }
    static void Fire(KorvaEvent* event) { event->Invoke(nullptr); }
    // An argument slot holds the address of the value, not the value. Taking the address of the
    // parameter is enough because Invoke returns before it goes out of scope.
    static void FireInt(KorvaEvent* event, int32_t value)
    {
        void* slots[] = {&value};
        event->Invoke(slots);
    }
};
} // namespace

TEST_F(EventsTest, PersistentListenersFireBeforeRuntimeListenersAddedEarlier)
{
    KorvaEvent* event = NewEvent();
    // Added first on purpose: the expected order shows that the kind of listener decides, not the
    // time of adding.
    event->AddListener(Action(NewPlain(), "Ping"));
    AddPersistent(event, NewReceiver(), "Ping", kListenerNoArgument);
    Fire(event);
    EXPECT_EQ(s_EventsCalls, (std::vector<std::string>{"Receiver.Ping", "Plain.Ping"}));
}

TEST_F(EventsTest, TheSameActionTwiceCallsTwiceAndRemoveListenerRemovesBoth)
{
    KorvaEvent* event = NewEvent();
    VelmirDelegate* action = Action(NewPlain(), "Ping");
    event->AddListener(action);
    event->AddListener(action);
    Fire(event);
    EXPECT_EQ(s_EventsCalls.size(), 2u);
    s_EventsCalls.clear();
    // One removal takes out both entries, since the delegate matches each of them.
    event->RemoveListener(action);
    Fire(event);
    EXPECT_TRUE(s_EventsCalls.empty());
}

TEST_F(EventsTest, AListenerAddedWhileFiringIsCalledFromTheNextFiring)
{
    // The two statics have to be in place before the firing, because AddLate reads them while it
    // runs.
    s_Event = NewEvent();
    s_LateAction = Action(NewPlain(), "Late");
    s_Event->AddListener(Action(NewReceiver(), "AddLate"));
    // The first firing calls only what was registered when it began. The second calls AddLate and
    // the one Late from the first round; AddLate then adds another Late, which again has to wait,
    // so the list ends with a single "Plain.Late".
    Fire(s_Event);
    EXPECT_EQ(s_EventsCalls, (std::vector<std::string>{"AddLate"}));
    s_EventsCalls.clear();
    Fire(s_Event);
    EXPECT_EQ(s_EventsCalls, (std::vector<std::string>{"AddLate", "Plain.Late"}));
    // Keeps the statics from pointing at this test's objects once it is over.
    s_Event = nullptr;
    s_LateAction = nullptr;
}

TEST_F(EventsTest, DestroyedEngineTargetsAreSkippedPlainTargetsAlwaysCalled)
{
    KorvaEvent* event = NewEvent();
    Receiver* receiver = NewReceiver();
    AddPersistent(event, receiver, "Ping", kListenerNoArgument);
    event->AddListener(Action(NewPlain(), "Ping"));
    Fire(event); // builds the persistent calls
    s_EventsCalls.clear();
    // The call was already built by the first firing, so skipping it now shows that the target is
    // checked at firing time too, and not just when the call is built.
    receiver->m_CachedPtr = nullptr; // the engine destroyed the target
    Fire(event);
    EXPECT_EQ(s_EventsCalls, (std::vector<std::string>{"Plain.Ping"}));
}

TEST_F(EventsTest, EnabledStateZeroIsNeverCalled)
{
    // States 1 and 2 both lead to a call; 0 alone switches the listener off.
    for (int32_t state : {0, 1, 2})
    {
        KorvaEvent* event = NewEvent();
        AddPersistent(event, NewReceiver(), "Ping", kListenerNoArgument)->m_EnabledState = state;
        // The state was changed after AddPersistent had notified the event, so the event is told
        // again before it fires.
        event->OnAfterDeserialize();
        s_EventsCalls.clear();
        Fire(event);
        EXPECT_EQ(s_EventsCalls.size(), state == 0 ? 0u : 1u) << state;
    }
}

TEST_F(EventsTest, StoredArgumentsReplaceWhatTheEventCarries)
{
    KorvaEvent* event = NewEvent({VelmirGetCorlibClass(kVelmirCorlibInt32)});
    Receiver* receiver = NewReceiver();
    // The persistent listener keeps its own 7 whatever the event carries. Fired with 3, the event
    // gives 7 to this listener and 3 to the runtime one below.
    AddPersistent(event, receiver, "TakeInt", kListenerIntArgument)->m_Arguments->m_IntArgument = 7;
    // The action must be of the int member of the family to match the event's argument; the Action
    // helper would make a parameterless one.
    event->AddListener(
        VelmirDelegateCreate(EventFamilyInstance(GetEventClasses().eventAction, {{VelmirGetCorlibClass(kVelmirCorlibInt32)}}),
                             receiver, MethodOf(s_ReceiverClass, "TakeInt")));
    FireInt(event, 3);
    EXPECT_EQ(s_EventsCalls, (std::vector<std::string>{"TakeInt 7", "TakeInt 3"}));
}

TEST_F(EventsTest, AnObjectArgumentThatDoesNotFitTheStoredTypeIsPassedAsNull)
{
    KorvaEvent* event = NewEvent();
    Receiver* receiver = NewReceiver();
    // A stored type name without assembly resolves through the core module's name.
    PersistentListener* plainObject = AddPersistent(event, receiver, "TakeObject", kListenerObjectArgument);
    plainObject->m_Arguments->m_ObjectArgumentAssemblyTypeName = VelmirStringNew("KorvaEngine.Object");
    plainObject->m_Arguments->m_ObjectArgument = NewLiveWrapper(KorvaEngine::GetCoreModuleClasses().object);
    PersistentListener* fitting = AddPersistent(event, receiver, "TakeObject", kListenerObjectArgument);
    // No type name is set for this entry. A Receiver is still accepted, because its class derives
    // from the engine's Object.
    fitting->m_Arguments->m_ObjectArgument = NewReceiver();
    Fire(event);
    EXPECT_EQ(s_EventsCalls, (std::vector<std::string>{"TakeObject Object", "TakeObject Receiver"}));

    // A stored type the object does not fit: the method of that type gets null.
    s_EventsCalls.clear();
    KorvaEvent* strict = NewEvent();
    PersistentListener* listener = AddPersistent(strict, receiver, "TakeReceiver", kListenerObjectArgument);
    listener->m_Arguments->m_ObjectArgumentAssemblyTypeName = VelmirStringNew("Tests.Receiver, EventTests");
    // The stored type asks for a Receiver but the object is a plain engine Object. The method is
    // still called, with null in place of the misfit.
    listener->m_Arguments->m_ObjectArgument = NewLiveWrapper(KorvaEngine::GetCoreModuleClasses().object);
    strict->OnAfterDeserialize();
    Fire(strict);
    EXPECT_EQ(s_EventsCalls, (std::vector<std::string>{"TakeReceiver null"}));
}

TEST_F(EventsTest, MethodSearchNeedsMatchingPrimitivenessAndWalksUpToPrivateBaseMethods)
{
    KorvaEvent* event = NewEvent();
    Receiver* receiver = NewReceiver();
    // "Named" exists on Receiver only with an object parameter: for an int it is found on the base.
    AddPersistent(event, receiver, "Named", kListenerIntArgument)->m_Arguments->m_IntArgument = 5;
    // The target's class is Receiver and the method sits on its base, so the search has to go up
    // one level.
    AddPersistent(event, receiver, "Hidden", kListenerNoArgument);
    // A name that is not found is no error: the entry is passed over and the rest of the event
    // still fires.
    AddPersistent(event, receiver, "Missing", kListenerNoArgument);
    AddPersistent(event, receiver, "Ping", 9); // unknown mode
    Fire(event);
    // Two of the four entries produce calls. "Ping" is missing although the method exists, because
    // mode 9 matches no kind of listener.
    EXPECT_EQ(s_EventsCalls, (std::vector<std::string>{"Base.Named 5", "Base.Hidden"}));
}

TEST_F(EventsTest, TrimTypeNameCutsVersionCultureAndTokenAndStillResolves)
{
    auto* arguments = static_cast<ListenerArguments*>(VelmirObjectNew(GetEventClasses().listenerArguments));
    arguments->m_ObjectArgumentAssemblyTypeName =
        VelmirStringNew("KorvaEngine.Object, KorvaEngine.CoreModule, Version=0.0.0.0, Culture=neutral, PublicKeyToken=null");
    arguments->TrimTypeName();
    // The type and the simple assembly name stay, since both are needed to find the class again;
    // everything from the version on is cut.
    EXPECT_EQ(VelmirStringToUTF8(arguments->m_ObjectArgumentAssemblyTypeName), "KorvaEngine.Object, KorvaEngine.CoreModule");
    EXPECT_EQ(arguments->ResolveStoredObjectType(), KorvaEngine::GetCoreModuleClasses().object);
    // Here there is no version part, so the cut has to work from the culture alone.
    arguments->m_ObjectArgumentAssemblyTypeName = VelmirStringNew("Tests.Receiver, EventTests, Culture=neutral");
    arguments->TrimTypeName();
    EXPECT_EQ(VelmirStringToUTF8(arguments->m_ObjectArgumentAssemblyTypeName), "Tests.Receiver, EventTests");
    EXPECT_EQ(arguments->ResolveStoredObjectType(), s_ReceiverClass);
    // A name that resolves to nothing falls back to the engine's Object class instead of giving
    // null or raising.
    arguments->m_ObjectArgumentAssemblyTypeName = VelmirStringNew("No.Such.Type");
    EXPECT_EQ(arguments->ResolveStoredObjectType(), KorvaEngine::GetCoreModuleClasses().object);
}

TEST_F(EventsTest, TypedCallsCheckTheArgumentArray)
{
    VelmirClass* string = VelmirGetCorlibClass(kVelmirCorlibString);
    // Two string arguments select the two-parameter member of the call family, which matches the
    // signature of Two.
    VelmirClass* callClass = EventFamilyInstance(GetEventClasses().actionCall, {{string, string}});
    ASSERT_NE(callClass, nullptr);
    ActionCall* call = ActionCall::Create(callClass, NewReceiver(), MethodOf(s_ReceiverClass, "Two"));
    // Packs the arguments as an object array, the form in which an untyped invocation hands them
    // to the call.
    auto arrayOf = [](std::initializer_list<VelmirObject*> elements)
    {
        VelmirArray* array = VelmirArrayNew(VelmirGetCorlibClass(kVelmirCorlibObject), elements.size());
        uintptr_t i = 0;
        for (VelmirObject* element : elements)
            *static_cast<VelmirObject**>(VelmirArrayAddressAt(array, sizeof(VelmirObject*), i++)) = element;
        return array;
    };
    // Three elements for a call with two parameters: the wrong count is refused even though the
    // first two would fit.
    std::optional<Raised> three = CatchManaged(
        [&] {
            call->Invoke(arrayOf({VelmirStringNew("a"), VelmirStringNew("b"), nullptr}));
        });
    ASSERT_TRUE(three.has_value());
    EXPECT_EQ(three->className, "System.ArgumentException");
    std::optional<Raised> wrongType = CatchManaged([&] { call->Invoke(arrayOf({VelmirStringNew("a"), NewPlain()})); });
    ASSERT_TRUE(wrongType.has_value());
    EXPECT_EQ(wrongType->className, "System.ArgumentException");
    // The message has to name the class that was actually passed, so the mistake can be traced to
    // the argument.
    EXPECT_NE(wrongType->message.find("Tests.Plain"), std::string::npos) << wrongType->message;
    // Neither refused invocation got as far as the method; the arguments are checked before the
    // call.
    EXPECT_TRUE(s_EventsCalls.empty());
    // Null fits a reference parameter, so it passes the type check that the Plain object failed.
    call->Invoke(arrayOf({VelmirStringNew("a"), nullptr}));
    EXPECT_EQ(s_EventsCalls, (std::vector<std::string>{"Two a null"}));

    // Construction checks the target first, then the method.
    std::optional<Raised> noTarget = CatchManaged([&] { ActionCall::Create(callClass, nullptr, nullptr); });
    ASSERT_TRUE(noTarget.has_value());
    EXPECT_EQ(noTarget->className, "System.ArgumentNullException");
}

TEST_F(EventsTest, ADelegateOfAnotherTypeIsRefusedAsAnInvalidCast)
{
    VelmirClass* intClass = VelmirGetCorlibClass(kVelmirCorlibInt32);
    KorvaEvent* event = NewEvent({intClass});
    // A parameterless action given to an event of int.
    std::optional<Raised> raised = CatchManaged([&] { event->AddListener(Action(NewPlain(), "Ping")); });
    ASSERT_TRUE(raised.has_value());
    EXPECT_EQ(raised->className, "System.InvalidCastException");
    // Firing after the refusal shows that the rejected delegate was not left behind in the event.
    FireInt(event, 1);
    EXPECT_TRUE(s_EventsCalls.empty());
}

TEST_F(EventsTest, AListenersExceptionLeavesInvokeAndStopsTheRest)
{
    KorvaEvent* event = NewEvent();
    Receiver* receiver = NewReceiver();
    // The failing listener has to be added first, otherwise Ping would run before the exception.
    event->AddListener(Action(receiver, "Fail"));
    event->AddListener(Action(receiver, "Ping"));
    std::optional<Raised> raised = CatchManaged([&] { Fire(event); });
    ASSERT_TRUE(raised.has_value());
    EXPECT_EQ(raised->message, "listener failed");
    // Fail writes no line, so an empty list means that Ping was not reached.
    EXPECT_TRUE(s_EventsCalls.empty());
}

TEST_F(EventsTest, SteadyFiringReusesTheExecutingListAndArgumentArray)
{
    KorvaEvent* event = NewEvent({VelmirGetCorlibClass(kVelmirCorlibInt32)});
    Receiver* receiver = NewReceiver();
    // A float-stored call goes through the argument array of the int event.
    AddPersistent(event, receiver, "TakeFloat", kListenerFloatArgument)->m_Arguments->m_FloatArgument = 2.0f;
    AddPersistent(event, receiver, "Ping", kListenerNoArgument);
    // The first firing creates the list of executing calls and the argument array. The pointers
    // are read only afterwards, so the second firing can be compared with them.
    FireInt(event, 1);
    VelmirList* executing = event->m_Calls->m_ExecutingCalls;
    VelmirArray* array = event->m_InvokeArray;
    // The list raises its version when its content is changed. An equal number after the second
    // firing means that it was not cleared and refilled.
    const int32_t version = executing->_version;
    ASSERT_NE(array, nullptr);
    FireInt(event, 2);
    EXPECT_EQ(event->m_Calls->m_ExecutingCalls, executing);
    EXPECT_EQ(event->m_InvokeArray, array);
    EXPECT_EQ(executing->_version, version);
    // The first firing carries 1 and yet records "TakeFloat 2": the value comes from the stored
    // argument.
    EXPECT_EQ(s_EventsCalls, (std::vector<std::string>{"TakeFloat 2", "Receiver.Ping", "TakeFloat 2", "Receiver.Ping"}));
}

TEST_F(EventsTest, TheSceneLoadedEventReachesItsListenersWithSceneAndMode)
{
    const KorvaEngine::CoreModuleClasses& core = KorvaEngine::GetCoreModuleClasses();
    // The scene event passes a scene and a load mode, both value types, so the delegate has to be
    // of the two-argument member made for exactly these types.
    VelmirClass* actionClass = EventFamilyInstance(GetEventClasses().eventAction, {{core.scene, core.loadSceneMode}});
    ASSERT_NE(actionClass, nullptr);
    KorvaEngine::SceneManager::sceneLoaded =
        VelmirDelegateCreate(actionClass, NewReceiver(), MethodOf(s_ReceiverClass, "OnLoaded"));
    KorvaEngine::SceneManager::Internal_SceneLoaded(KorvaEngine::Scene{4}, KorvaEngine::LoadSceneMode::Additive);
    // The delegate is a static of SceneManager, so it is removed before the check and cannot reach
    // later tests.
    KorvaEngine::SceneManager::sceneLoaded = nullptr;
    EXPECT_EQ(s_EventsCalls, (std::vector<std::string>{"OnLoaded 4 1"}));
}

TEST_F(EventsTest, ScriptCodeReachesTheEventsThroughTheirManagedMembers)
{
    VelmirClass* intClass = VelmirGetCorlibClass(kVelmirCorlibInt32);
    VelmirClass* eventClass = EventFamilyInstance(GetEventClasses().korvaEvent, {{intClass}});
    // Only allocates the object. The constructor is run separately through its metadata entry, as
    // script code would reach it.
    auto* event = static_cast<KorvaEvent*>(VelmirObjectNew(eventClass));
    VelmirException* exception = nullptr;
    VelmirRuntimeInvoke(MethodOf(eventClass, ".ctor"), event, nullptr, &exception);
    ASSERT_EQ(exception, nullptr);
    VelmirDelegate* action = VelmirDelegateCreate(EventFamilyInstance(GetEventClasses().eventAction, {{intClass}}), NewReceiver(),
                                                  MethodOf(s_ReceiverClass, "TakeInt"));
    // A reference argument goes into the array as the object pointer itself, while the int further
    // down is passed by the address of its value.
    void* addArguments[] = {action};
    VelmirRuntimeInvoke(MethodOf(eventClass, "AddListener"), event, addArguments, &exception);
    int32_t value = 9;
    void* fireArguments[] = {&value};
    VelmirRuntimeInvoke(MethodOf(eventClass, "Invoke"), event, fireArguments, &exception);
    ASSERT_EQ(exception, nullptr);
    EXPECT_EQ(s_EventsCalls, (std::vector<std::string>{"TakeInt 9"}));
}

TEST_F(EventsTest, EventsKnowTheirTypeNameAndFamilyInstancesExistForValueTypes)
{
    const KorvaEngine::CoreModuleClasses& core = KorvaEngine::GetCoreModuleClasses();
    // Goes through value types of different kinds and sizes. A null result would mean that the
    // family has no instance for that argument.
    for (VelmirClass* argument : {VelmirGetCorlibClass(kVelmirCorlibBoolean), VelmirGetCorlibClass(kVelmirCorlibInt32),
                                  VelmirGetCorlibClass(kVelmirCorlibSingle), core.vector2, core.vector4})
    {
        EXPECT_NE(EventFamilyInstance(GetEventClasses().korvaEvent, {{argument}}), nullptr) << VelmirClassGetName(argument);
        EXPECT_NE(EventFamilyInstance(GetEventClasses().actionCall, {{argument}}), nullptr);
    }
    KorvaEvent* event = NewEvent();
    // Searches for part of the name because the stored type name can hold more than the class,
    // such as its assembly.
    EXPECT_NE(VelmirStringToUTF8(event->m_EventTypeName).find("KorvaEngine.Events.KorvaEvent"), std::string::npos);
}
} // namespace EventsTests
} // namespace CoreModuleTests
