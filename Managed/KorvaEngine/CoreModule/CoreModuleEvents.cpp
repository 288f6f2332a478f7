// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Registration of KorvaEngine.Events: the listener records, the delegate types, the call family, the call list
// and the events, with the makers of the generic families and the instances registered ahead for value types.
#include <vector>

#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/CoreModuleRegistration.h"
#include "Managed/KorvaEngine/CoreModule/Events.h"
#include "Managed/KorvaEngine/CoreModule/Object.h"
#include "Managed/KorvaEngine/CoreModule/SceneManagement.h"
#include "Platform/Velmir/BaseLibrary/VelmirBaseLibrary.h"
#include "Platform/Velmir/BaseLibrary/VelmirCollections.h"
#include "Platform/Velmir/BaseLibrary/VelmirDelegate.h"
#include "Platform/Velmir/BaseLibrary/VelmirGenerics.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirRegistration.h"
#include "Platform/Velmir/VelmirString.h"

namespace KorvaEngine
{
namespace Events
{
namespace
{
// Builds the runtime classes behind script events and keeps them in one table, s_EventClasses.
// RegisterCoreEventClasses fills it from the listener records through delegates and calls to the
// events, since later classes name earlier ones as parents or field types. The generic families
// get maker functions, which build an instance from a definition and its arguments and read the
// table for parents and related families. Script calls on an event enter through small Invoke
// functions that cast the object to KorvaEvent. RegisterCoreGameObjectClasses has to run first,
// because it creates the scene classes used at the end.
constexpr const char kEventsNamespace[] = "KorvaEngine.Events";
// Here and in the two tables below the index is the arity, and the number after the backtick must
// agree with it: entry 2 is registered with a parameter count of 2. Entry 0 is an ordinary class
// without type parameters.
constexpr const char* kActionNames[] = {"EventAction", "EventAction`1", "EventAction`2", "EventAction`3", "EventAction`4"};
constexpr const char* kCallNames[] = {"ActionCall", "ActionCall`1", "ActionCall`2", "ActionCall`3", "ActionCall`4"};
constexpr const char* kEventNames[] = {"KorvaEvent", "KorvaEvent`1", "KorvaEvent`2", "KorvaEvent`3", "KorvaEvent`4"};
// Indexed by argument position in MakeEventAction, so a fifth type parameter would read past the
// end.
constexpr const char* kArgumentNames[] = {"arg0", "arg1", "arg2", "arg3"};
// The stored fields of events and listeners: public, so that the script serializer's field rules keep them.
constexpr uint32_t kSerializedField = kVelmirFieldAttributePublic;

// The makers are held as function pointers and can run after the registration has returned, so
// this table has to outlive it.
EventClasses s_EventClasses;

// Describes one instance of a generic family. The name comes from the definition, so KorvaEvent`1
// over int and over float share it and differ in genericArguments. The flags are plain public; a
// caller that needs others overwrites them in the result.
VelmirClassDefinition InstanceDefinition(VelmirClass* definition, std::span<const VelmirType* const> arguments,
                                         VelmirClass* parent, uint32_t size)
{
    return {.nameSpace = kEventsNamespace,
            .name = VelmirClassGetName(definition),
            .parent = parent,
            .size = size,
            .flags = kVelmirTypeAttributePublic,
            .genericDefinition = definition,
            .genericArguments = arguments};
}

// Maker of EventAction`1 to EventAction`4. The type arguments become the parameters of a delegate
// returning void, so EventAction`2 over Scene and LoadSceneMode takes a Scene arg0 and a
// LoadSceneMode arg1.
VelmirClass* MakeEventAction(VelmirClass* definition, std::span<const VelmirType* const> arguments)
{
    std::vector<VelmirParameterDefinition> parameters;
    for (size_t i = 0; i < arguments.size(); ++i)
        parameters.push_back({arguments[i], kArgumentNames[i]});
    VelmirClassDefinition instance = InstanceDefinition(definition, arguments, nullptr, 0);
    instance.flags = kVelmirTypeAttributePublic | kVelmirTypeAttributeSealed;
    const VelmirType* voidType = VelmirCorlibType(kVelmirCorlibVoid);
    // A braced list has a length fixed at compile time, so each arity needs its own call. The
    // default reads parameters[3] and fits exactly four arguments. Arity 0 must not come here, and
    // does not, because eventAction[0] is registered without a maker.
    switch (parameters.size())
    {
    case 1:
        return VelmirDelegateTypeRegister(VelmirClassGetImage(definition), instance, voidType, {parameters[0]});
    case 2:
        return VelmirDelegateTypeRegister(VelmirClassGetImage(definition), instance, voidType, {parameters[0], parameters[1]});
    case 3:
        return VelmirDelegateTypeRegister(VelmirClassGetImage(definition), instance, voidType,
                                          {parameters[0], parameters[1], parameters[2]});
    default:
        return VelmirDelegateTypeRegister(VelmirClassGetImage(definition), instance, voidType,
                                          {parameters[0], parameters[1], parameters[2], parameters[3]});
    }
}

// Maker of ActionCall`1 to ActionCall`4. The size is the same for each arity because one C++
// struct backs them all.
VelmirClass* MakeActionCall(VelmirClass* definition, std::span<const VelmirType* const> arguments)
{
    return VelmirImageAddClass(VelmirClassGetImage(definition),
                               InstanceDefinition(definition, arguments, s_EventClasses.listenerCall, sizeof(ActionCall)));
}

// Maker of StoredArgumentCall`1. Its instance derives from the ActionCall`1 with the same
// argument, so over int the chain is StoredArgumentCall`1, ActionCall`1 over int, ListenerCall.
VelmirClass* MakeStoredArgumentCall(VelmirClass* definition, std::span<const VelmirType* const> arguments)
{
    VelmirClass* parent = VelmirGenericInstanceGet(s_EventClasses.actionCall[1], arguments);
    // The parent can be missing, for instance for a value type whose ActionCall`1 was not
    // registered ahead. Returning null avoids adding a class with the wrong ancestry.
    if (parent == nullptr)
        return nullptr;
    return VelmirImageAddClass(VelmirClassGetImage(definition),
                               InstanceDefinition(definition, arguments, parent, sizeof(StoredArgumentCall)));
}

// The members script code calls on events, shared by every event class: the slots are the ones Invoke takes.
VelmirObject* InvokeConstruct(const VelmirMethod*, void* self, void**)
{
    // The cast holds for the event classes registered here because they are all backed by the
    // KorvaEvent struct. Null stands for the void result.
    static_cast<KorvaEvent*>(self)->Construct();
    return nullptr;
}

VelmirObject* InvokeAddListener(const VelmirMethod*, void* self, void** arguments)
{
    // The slot holds the delegate pointer itself, so it is cast directly and not dereferenced.
    static_cast<KorvaEvent*>(self)->AddListener(static_cast<VelmirDelegate*>(arguments[0]));
    return nullptr;
}

VelmirObject* InvokeRemoveListener(const VelmirMethod*, void* self, void** arguments)
{
    static_cast<KorvaEvent*>(self)->RemoveListener(static_cast<VelmirDelegate*>(arguments[0]));
    return nullptr;
}

VelmirObject* InvokeFire(const VelmirMethod*, void* self, void** arguments)
{
    // The slot array is passed on unread, so one function serves both the event without arguments
    // and KorvaEvent`1; reading the slots is left to KorvaEvent::Invoke.
    static_cast<KorvaEvent*>(self)->Invoke(arguments);
    return nullptr;
}

// The constructor, and for events with no or one argument AddListener, RemoveListener and Invoke.
void AddEventMembers(VelmirClass* eventClass, std::span<const VelmirType* const> arguments, VelmirClass* actionClass)
{
    const VelmirType* voidType = VelmirCorlibType(kVelmirCorlibVoid);
    VelmirClassBuilder builder(eventClass);
    builder.RawMethod(".ctor", voidType, {}, &InvokeConstruct, kCoreConstructor);
    // Two cases end with just the constructor: events with two to four arguments, and a
    // one-argument event whose EventAction`1 was not found, since AddListener would then have no
    // parameter type.
    if (arguments.size() > 1 || actionClass == nullptr)
        return;
    const VelmirType* action = VelmirClassGetType(actionClass);
    builder.RawMethod("AddListener", voidType, {{action, "call"}}, &InvokeAddListener)
        .RawMethod("RemoveListener", voidType, {{action, "call"}}, &InvokeRemoveListener);
    if (arguments.empty())
        builder.RawMethod("Invoke", voidType, {}, &InvokeFire);
    else
        builder.RawMethod("Invoke", voidType, {{arguments[0], "arg0"}}, &InvokeFire);
}

// Maker of KorvaEvent`1 to KorvaEvent`4. The class is added before its members because the builder
// works on an existing class. For one argument it also looks up the matching EventAction`1, so
// that delegate must be obtainable before the event is made.
VelmirClass* MakeKorvaEvent(VelmirClass* definition, std::span<const VelmirType* const> arguments)
{
    VelmirClass* eventClass =
        VelmirImageAddClass(VelmirClassGetImage(definition),
                            InstanceDefinition(definition, arguments, s_EventClasses.korvaEventBase, sizeof(KorvaEvent)));
    if (eventClass != nullptr)
        AddEventMembers(eventClass, arguments,
                        arguments.size() == 1 ? VelmirGenericInstanceGet(s_EventClasses.eventAction[1], arguments) : nullptr);
    return eventClass;
}

// Adds the open definition of a family and attaches the maker for its instances. The parent given
// here is the definition's own: StoredArgumentCall`1 names ListenerCall, while its maker gives the
// instances a different one.
VelmirClass* AddGenericDefinition(VelmirImage* image, const char* name, int parameterCount, VelmirClass* parent, uint32_t size,
                                  VelmirGenericMaker maker)
{
    VelmirClass* klass = VelmirImageAddClass(image, {.nameSpace = kEventsNamespace,
                                                     .name = name,
                                                     .parent = parent,
                                                     .size = size,
                                                     .flags = kVelmirTypeAttributePublic,
                                                     .genericParameterCount = parameterCount});
    VelmirGenericSetMaker(klass, maker);
    return klass;
}
} // namespace

// The reference stays valid, but the entries are filled by RegisterCoreEventClasses and replaced
// if that runs again.
const EventClasses& GetEventClasses()
{
    return s_EventClasses;
}
} // namespace Events

// Expects object, vector2, vector4, scene, loadSceneMode and sceneManager to be set in c, and adds
// iSerializationCallbackReceiver, korvaEventBase and korvaEvent. Many steps use a class made by an
// earlier one, so they cannot be reordered freely.
void RegisterCoreEventClasses(VelmirImage* image, CoreModuleClasses& c)
{
    using namespace Events;
    // Entries of an earlier run are dropped first, so that no maker can pick up an old class. The
    // alias e writes straight into the shared table, where the makers see an entry as soon as it
    // is set.
    s_EventClasses = EventClasses{};
    EventClasses& e = s_EventClasses;
    const VelmirType* voidType = VelmirCorlibType(kVelmirCorlibVoid);
    const VelmirType* boolType = VelmirCorlibType(kVelmirCorlibBoolean);
    const VelmirType* int32Type = VelmirCorlibType(kVelmirCorlibInt32);
    const VelmirType* floatType = VelmirCorlibType(kVelmirCorlibSingle);
    const VelmirType* stringType = VelmirCorlibType(kVelmirCorlibString);
    const VelmirType* engineObjectType = VelmirClassGetType(c.object);
    VelmirClass* objectClass = VelmirGetCorlibClass(kVelmirCorlibObject);
    constexpr uint32_t kSerializable = kVelmirTypeAttributePublic | kVelmirTypeAttributeSerializable;

    // The serializer's callbacks of objects that prepare themselves for writing and after reading.
    c.iSerializationCallbackReceiver = VelmirImageAddClass(
        image, {.nameSpace = "KorvaEngine", .name = "ISerializationCallbackReceiver", .kind = kVelmirClassKindInterface});
    VelmirClassBuilder(c.iSerializationCallbackReceiver)
        .AbstractMethod("OnBeforeSerialize", voidType, {})
        .AbstractMethod("OnAfterDeserialize", voidType, {});

    e.listenerMode =
        VelmirImageAddClass(image, {.nameSpace = kEventsNamespace, .name = "ListenerMode", .kind = kVelmirClassKindEnum});
    e.listenerArguments = VelmirImageAddClass(image, {.nameSpace = kEventsNamespace,
                                                      .name = "ListenerArguments",
                                                      .parent = objectClass,
                                                      .size = sizeof(ListenerArguments),
                                                      .flags = kSerializable});
    // Each kind of argument has its own field, so a record carries all of them side by side
    // whatever the listener's mode is.
    VelmirClassBuilder(e.listenerArguments)
        .Field("m_ObjectArgument", engineObjectType, &ListenerArguments::m_ObjectArgument, kSerializedField)
        .Field("m_ObjectArgumentAssemblyTypeName", stringType, &ListenerArguments::m_ObjectArgumentAssemblyTypeName,
               kSerializedField)
        .Field("m_IntArgument", int32Type, &ListenerArguments::m_IntArgument, kSerializedField)
        .Field("m_FloatArgument", floatType, &ListenerArguments::m_FloatArgument, kSerializedField)
        .Field("m_StringArgument", stringType, &ListenerArguments::m_StringArgument, kSerializedField)
        .Field("m_BoolArgument", boolType, &ListenerArguments::m_BoolArgument, kSerializedField)
        .Method<&ListenerArguments::OnBeforeSerialize>("OnBeforeSerialize", voidType, {})
        .Method<&ListenerArguments::OnAfterDeserialize>("OnAfterDeserialize", voidType, {})
        .Implements(c.iSerializationCallbackReceiver);

    e.persistentListener = VelmirImageAddClass(image, {.nameSpace = kEventsNamespace,
                                                       .name = "PersistentListener",
                                                       .parent = objectClass,
                                                       .size = sizeof(PersistentListener),
                                                       .flags = kSerializable});
    // m_Mode and m_Arguments take their types from the enum and the class registered just before,
    // which fixes the order of these steps.
    VelmirClassBuilder(e.persistentListener)
        .Field("m_Instance", engineObjectType, &PersistentListener::m_Instance, kSerializedField)
        .Field("m_MethodName", stringType, &PersistentListener::m_MethodName, kSerializedField)
        .Field("m_Mode", VelmirClassGetType(e.listenerMode), &PersistentListener::m_Mode, kSerializedField)
        .Field("m_Arguments", VelmirClassGetType(e.listenerArguments), &PersistentListener::m_Arguments, kSerializedField)
        .Field("m_EnabledState", int32Type, &PersistentListener::m_EnabledState, kSerializedField)
        .Method<&PersistentListener::Construct>(".ctor", voidType, {}, kCoreConstructor);

    e.persistentListenerGroup = VelmirImageAddClass(image, {.nameSpace = kEventsNamespace,
                                                            .name = "PersistentListenerGroup",
                                                            .parent = objectClass,
                                                            .size = sizeof(PersistentListenerGroup),
                                                            .flags = kSerializable});
    // The element type must exist before this list instance can be requested. PersistentListener
    // is a class and not a value type, so the instance needs no registration ahead.
    VelmirClass* listOfListeners =
        VelmirGenericInstanceGet(VelmirGetBaseClasses().list, {VelmirClassGetType(e.persistentListener)});
    VelmirClassBuilder(e.persistentListenerGroup)
        .Field("m_Entries", VelmirClassGetType(listOfListeners), &PersistentListenerGroup::m_Entries, kSerializedField)
        .Method<&PersistentListenerGroup::Construct>(".ctor", voidType, {}, kCoreConstructor);

    // The delegate types.
    VelmirClass* multicast = VelmirGetBaseClasses().multicastDelegate;
    // Arity 0 is a complete delegate type, so it is registered at once. It has to precede
    // actionCall[0], whose Delegate field is of this type.
    e.eventAction[0] = VelmirDelegateTypeRegister(image,
                                                  {.nameSpace = kEventsNamespace,
                                                   .name = kActionNames[0],
                                                   .flags = kVelmirTypeAttributePublic | kVelmirTypeAttributeSealed},
                                                  voidType, {});
    // Only open definitions are created here. The four share one maker, which works out the arity
    // from the number of arguments it is given.
    for (int arity = 1; arity <= 4; ++arity)
        e.eventAction[arity] =
            AddGenericDefinition(image, kActionNames[arity], arity, multicast, sizeof(VelmirDelegate), &MakeEventAction);

    // The calls.
    e.listenerCall = VelmirImageAddClass(image, {.nameSpace = kEventsNamespace,
                                                 .name = "ListenerCall",
                                                 .parent = objectClass,
                                                 .size = sizeof(ListenerCall),
                                                 .flags = kVelmirTypeAttributeNotPublic | kVelmirTypeAttributeAbstract});
    e.actionCall[0] = VelmirImageAddClass(
        image, {.nameSpace = kEventsNamespace, .name = kCallNames[0], .parent = e.listenerCall, .size = sizeof(ActionCall)});
    VelmirClassBuilder(e.actionCall[0])
        .Field("Delegate", VelmirClassGetType(e.eventAction[0]), &ActionCall::m_Delegate, kVelmirFieldAttributePrivate);
    for (int arity = 1; arity <= 4; ++arity)
        e.actionCall[arity] =
            AddGenericDefinition(image, kCallNames[arity], arity, e.listenerCall, sizeof(ActionCall), &MakeActionCall);
    e.storedArgumentCall = AddGenericDefinition(image, "StoredArgumentCall`1", 1, e.listenerCall, sizeof(StoredArgumentCall),
                                                &MakeStoredArgumentCall);

    e.listenerCallList = VelmirImageAddClass(image, {.nameSpace = kEventsNamespace,
                                                     .name = "ListenerCallList",
                                                     .parent = objectClass,
                                                     .size = sizeof(ListenerCallList),
                                                     .flags = kVelmirTypeAttributeNotPublic});

    // The events.
    e.korvaEventBase = VelmirImageAddClass(image, {.nameSpace = kEventsNamespace,
                                                   .name = "KorvaEventBase",
                                                   .parent = objectClass,
                                                   .size = sizeof(KorvaEvent),
                                                   .flags = kSerializable | kVelmirTypeAttributeAbstract});
    // The persistent group and the event type name are serialized, while the call list and its
    // dirty flag are marked as not serialized. Fields and callbacks sit on the base, so the makers
    // do not register them again for each instance.
    VelmirClassBuilder(e.korvaEventBase)
        .Field("m_Calls", VelmirClassGetType(e.listenerCallList), &KorvaEvent::m_Calls,
               kVelmirFieldAttributePrivate | kVelmirFieldAttributeNotSerialized)
        .Field("m_PersistentGroup", VelmirClassGetType(e.persistentListenerGroup), &KorvaEvent::m_PersistentGroup,
               kSerializedField)
        .Field("m_EventTypeName", stringType, &KorvaEvent::m_EventTypeName, kSerializedField)
        .Field("m_CallsDirty", boolType, &KorvaEvent::m_CallsDirty,
               kVelmirFieldAttributePrivate | kVelmirFieldAttributeNotSerialized)
        .Method<&KorvaEvent::OnBeforeSerialize>("OnBeforeSerialize", voidType, {})
        .Method<&KorvaEvent::OnAfterDeserialize>("OnAfterDeserialize", voidType, {})
        .Method<&KorvaEvent::ToString>("ToString", stringType, {}, kCoreOverride)
        .Implements(c.iSerializationCallbackReceiver);
    e.korvaEvent[0] = VelmirImageAddClass(image, {.nameSpace = kEventsNamespace,
                                                  .name = kEventNames[0],
                                                  .parent = e.korvaEventBase,
                                                  .size = sizeof(KorvaEvent),
                                                  .flags = kSerializable});
    // With no arguments and an existing delegate the early return in AddEventMembers is not taken,
    // so KorvaEvent also gets AddListener, RemoveListener and an Invoke without parameters.
    AddEventMembers(e.korvaEvent[0], {}, e.eventAction[0]);
    for (int arity = 1; arity <= 4; ++arity)
        e.korvaEvent[arity] =
            AddGenericDefinition(image, kEventNames[arity], arity, e.korvaEventBase, sizeof(KorvaEvent), &MakeKorvaEvent);

    // Instances with value-type arguments exist only when registered ahead: the family table's.
    const VelmirType* pairOfFloats = VelmirClassGetType(c.vector2);
    const VelmirType* fourFloats = VelmirClassGetType(c.vector4);
    // Five arguments times three families make 15 instances. The order of the families matters:
    // MakeKorvaEvent looks up EventAction`1 over the same argument, which for a value type must
    // already be registered.
    for (const VelmirType* argument : {boolType, int32Type, floatType, pairOfFloats, fourFloats})
        for (VelmirClass* family : {e.eventAction[1], e.actionCall[1], e.korvaEvent[1]})
            VelmirGenericInstanceRegister(family, {argument});
    // Comes after the loop above because MakeStoredArgumentCall needs ActionCall`1 over the same
    // argument as parent. The two vector types get no stored-argument call.
    for (const VelmirType* argument : {boolType, int32Type, floatType})
        VelmirGenericInstanceRegister(e.storedArgumentCall, {argument});

    // The scene events of SceneManager.
    const VelmirType* scene = VelmirClassGetType(c.scene);
    const VelmirType* loadSceneMode = VelmirClassGetType(c.loadSceneMode);
    // Scene is a value type and LoadSceneMode an enum, so these instances are registered ahead
    // too. The order of the arguments becomes the order of the delegate's parameters.
    VelmirClass* sceneLoaded = VelmirGenericInstanceRegister(e.eventAction[2], {scene, loadSceneMode});
    VelmirClass* sceneUnloaded = VelmirGenericInstanceRegister(e.eventAction[1], {scene});
    VelmirClass* activeSceneChanged = VelmirGenericInstanceRegister(e.eventAction[2], {scene, scene});
    // SceneManager was created by RegisterCoreGameObjectClasses. Its static fields are added here
    // because their types are the delegate instances above, which need the event families.
    VelmirClassBuilder(c.sceneManager)
        .StaticField("sceneLoaded", VelmirClassGetType(sceneLoaded), &SceneManager::sceneLoaded, kVelmirFieldAttributePrivate)
        .StaticField("sceneUnloaded", VelmirClassGetType(sceneUnloaded), &SceneManager::sceneUnloaded,
                     kVelmirFieldAttributePrivate)
        .StaticField("activeSceneChanged", VelmirClassGetType(activeSceneChanged), &SceneManager::activeSceneChanged,
                     kVelmirFieldAttributePrivate);

    // These two are also handed out through c; the generic families are reached through
    // GetEventClasses.
    c.korvaEventBase = e.korvaEventBase;
    c.korvaEvent = e.korvaEvent[0];
}
} // namespace KorvaEngine
