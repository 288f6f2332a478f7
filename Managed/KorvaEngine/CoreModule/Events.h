// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// KorvaEngine.Events: script events with persistent listeners (stored with the component: target, method name,
// mode, stored argument) and runtime listeners (delegates added by script code). Firing calls the persistent
// listeners first, in stored order, then the runtime ones in the order they were added; a listener whose engine
// target was destroyed is skipped. Persistent listeners become calls lazily, at the first firing after
// construction or after the data was read.
//
// One C++ mirror serves each family: KorvaEvent for KorvaEvent and KorvaEvent`1..`4, ActionCall for ActionCall
// and ActionCall`1..`4, StoredArgumentCall for StoredArgumentCall`1; the arity and argument classes come from the
// object's class (its generic arguments). Instances of generic classes with value-type arguments exist for the
// family table's types (bool, int, float, Vector2, Vector4; stored arguments of bool, int, float); reference
// arguments are made on first use. Main thread, except the compare-and-swap publishing of the delegate of the
// calls with zero or one type parameter.
#pragma once

#include <cstdint>
#include <span>

#include "Platform/Velmir/VelmirObject.h"

struct VelmirArray;
struct VelmirClass;
struct VelmirDelegate;
struct VelmirList;
struct VelmirMethod;
struct VelmirString;

namespace KorvaEngine
{
struct Object;

namespace Events
{
// The texts these classes raise and the markers of TrimTypeName, in one place.
struct EventTexts
{
    static constexpr char kTargetParameter[] = "target";
    static constexpr char kMethodParameter[] = "method";
    static constexpr char kWrongArgumentCount[] =
        "Passed argument 'args' is invalid size. Expected size is the call's parameter count";
    // Receives the element's run-time type, then the expected type.
    static constexpr char kWrongArgumentTypeFormat[] = "Passed argument 'args' has an element of type %s where %s is expected";
    static constexpr char kToStringSeparator[] = " ";
    static constexpr char kVersionMarker[] = ", Version=";
    static constexpr char kCultureMarker[] = ", Culture=";
    static constexpr char kTokenMarker[] = ", PublicKeyToken=";
    // The assembly part rewrite: a name whose assembly is the core module keeps it in one canonical spelling;
    // names of other assemblies are left as they are, so every rewritten name resolves to the same type.
    static constexpr char kAssemblyMarker[] = ", KorvaEngine.CoreModule";
    static constexpr char kAssemblySuffix[] = ", KorvaEngine.CoreModule";
    static constexpr char kAssemblyReplacement[] = ", KorvaEngine.CoreModule";
    static constexpr char kCoreModuleQualifier[] =
        ", KorvaEngine.CoreModule, Version=0.0.0.0, Culture=neutral, PublicKeyToken=null";
};

// KorvaEngine.Events.ListenerMode.
enum ListenerMode : int32_t
{
    kListenerFromEvent = 0,
    kListenerNoArgument = 1,
    kListenerObjectArgument = 2,
    kListenerIntArgument = 3,
    kListenerFloatArgument = 4,
    kListenerStringArgument = 5,
    kListenerBoolArgument = 6,
};

// KorvaEngine.Events.ListenerArguments: the stored argument of a persistent listener.
struct ListenerArguments : VelmirObject
{
    Object* m_ObjectArgument;
    VelmirString* m_ObjectArgumentAssemblyTypeName;
    int32_t m_IntArgument;
    float m_FloatArgument;
    VelmirString* m_StringArgument;
    bool m_BoolArgument;

    /// Cuts the version, culture and token parts off the stored type name and rewrites a module assembly part
    /// to the core module's (which still resolves, see ResolveStoredObjectType).
    void TrimTypeName();
    void OnBeforeSerialize() { TrimTypeName(); }
    void OnAfterDeserialize() { TrimTypeName(); }
    /// The stored object type: KorvaEngine.Object for an empty name or a name that resolves to nothing; a name
    /// without assembly is tried with the core module's qualifier first, then as it is.
    VelmirClass* ResolveStoredObjectType() const;
};

// KorvaEngine.Events.PersistentListener.
struct PersistentListener : VelmirObject
{
    Object* m_Instance;
    VelmirString* m_MethodName;
    int32_t m_Mode;
    ListenerArguments* m_Arguments;
    int32_t m_EnabledState; // 0 off; 1 and 2 on

    void Construct();
    /// The target is alive and the method name is neither null nor empty.
    bool IsValid() const;
};

// KorvaEngine.Events.PersistentListenerGroup.
struct PersistentListenerGroup : VelmirObject
{
    VelmirList* m_Entries; // List<PersistentListener>

    void Construct();
};

// KorvaEngine.Events.ListenerCall and its family. `m_Delegate` is the call's delegate (null at first).
struct ListenerCall : VelmirObject
{
    /// The array form of Invoke, as the call's class implements it.
    void Invoke(VelmirArray* arguments);
    /// The delegate's target is `target` (same reference) and its method is `method`.
    bool Matches(VelmirObject* target, const VelmirMethod* method) const;
    /// True for a static method or a target that is not an engine object; for an engine object while it lives.
    static bool CanInvoke(VelmirDelegate* action);
    /// ArgumentException naming the element's type and the expected one when `argument` is not null and not of
    /// `expected` (the generic CheckArgumentType<T>).
    static void CheckArgumentType(VelmirObject* argument, VelmirClass* expected);
};

struct ActionCall : ListenerCall
{
    VelmirDelegate* m_Delegate;

    /// A new call of `callClass` (ActionCall or an ActionCall`N instance) over a new delegate of the matching
    /// EventAction type for `method` bound to `target` (the base checks first).
    static ActionCall* Create(VelmirClass* callClass, VelmirObject* target, const VelmirMethod* method);
    /// A new call of `callClass` holding `action` (no checks).
    static ActionCall* FromAction(VelmirClass* callClass, VelmirDelegate* action);
    /// Combines (or removes) `action` with the call's delegate and publishes the result by compare-and-swap; a
    /// result of another delegate type raises InvalidCastException.
    void AddDelegate(VelmirDelegate* action);
    void RemoveDelegate(VelmirDelegate* action);
    /// The typed Invoke with the argument slots as delegates take them (references as themselves, values by
    /// address), after CanInvoke.
    void InvokeTyped(void** argumentSlots);
    int Arity() const;
    /// The EventAction type of the call's arguments.
    VelmirClass* DelegateClass() const;

private:
    void ChangeDelegate(VelmirDelegate* action, bool add);
};

struct StoredArgumentCall : ActionCall
{
    uint64_t m_Argument; // the stored value of T: a reference, or the value's bytes

    /// A new StoredArgumentCall of `argumentClass` for `method` bound to `target`, keeping the value at
    /// `argument` (a reference slot for reference classes).
    static StoredArgumentCall* Create(VelmirClass* argumentClass, VelmirObject* target, const VelmirMethod* method,
                                      const void* argument);
    /// Both Invoke forms: whatever they are given, the typed Invoke with the stored argument.
    void InvokeStored();
};

// The lists of calls of one event.
struct ListenerCallList : VelmirObject
{
    VelmirList* m_PersistentCalls;
    VelmirList* m_RuntimeCalls;
    VelmirList* m_ExecutingCalls;
    bool m_NeedsUpdate;

    void Construct();
    void AddPersistent(ListenerCall* call);
    void AddRuntime(ListenerCall* call);
    /// Removes every runtime call that matches (duplicates included); persistent calls stay.
    void RemoveRuntime(VelmirObject* target, const VelmirMethod* method);
    void ClearPersistent();
    /// The executing list, rebuilt (persistent calls, then runtime calls) only after a change.
    VelmirList* Prepare();
};

// KorvaEngine.Events.KorvaEventBase, KorvaEvent and the typed events KorvaEvent`1..`4.
struct KorvaEvent : VelmirObject
{
    ListenerCallList* m_Calls;
    PersistentListenerGroup* m_PersistentGroup;
    VelmirString* m_EventTypeName;
    bool m_CallsDirty;
    VelmirArray* m_InvokeArray; // the cached argument array, null until needed

    /// A new event of `eventClass` (KorvaEvent or a KorvaEvent`N instance), constructed.
    static KorvaEvent* New(VelmirClass* eventClass);
    void Construct();

    int Arity() const;
    VelmirClass* ArgumentClass(int index) const;

    /// A call of the event's arity for the action, added as a runtime call.
    void AddListener(VelmirDelegate* action);
    /// Removes the runtime calls of the action's target and method.
    void RemoveListener(VelmirDelegate* action);
    void AddRuntimeCall(ListenerCall* call);
    void RemoveListener(VelmirObject* target, const VelmirMethod* method);
    /// Fires the event: `argumentSlots` holds one slot per argument (references as themselves, values by
    /// address); null for KorvaEvent. A listener's exception leaves Invoke and stops the rest.
    void Invoke(void** argumentSlots);

    VelmirList* PrepareCalls();
    void MarkPersistentDirty();
    void RebuildPersistentIfDirty();
    const VelmirMethod* FindListenerMethod(PersistentListener* listener);
    const VelmirMethod* FindListenerMethod(VelmirString* name, VelmirObject* target, int32_t mode, VelmirClass* argumentType);
    /// FindValidMethod with the event's own parameter types.
    const VelmirMethod* FindEventMethod(VelmirString* name, VelmirObject* target);
    /// A call of the event's arity built from target and method.
    ListenerCall* CreateCall(VelmirObject* target, const VelmirMethod* method);
    /// The instance method `name` for the parameter classes, looked up on the target's class and then its bases
    /// (below System.Object), public or not; parameters must agree with the requested ones on being primitive.
    static const VelmirMethod* FindValidMethod(VelmirObject* target, const char* name, std::span<VelmirClass* const> parameters);
    void OnBeforeSerialize() {}
    /// Drops the built persistent calls and sets the event type name again.
    void OnAfterDeserialize();
    VelmirString* ToString();
};

/// The call a persistent listener makes for `event`: null when off, when the event is null, when no method is
/// found or for an unknown mode.
ListenerCall* CreatePersistentRuntimeCall(PersistentListener* listener, KorvaEvent* event);
/// The StoredArgumentCall of the resolved stored object type for target and method, with the stored object
/// (null when it does not fit the type).
ListenerCall* CreateObjectCall(VelmirObject* target, const VelmirMethod* method, ListenerArguments* arguments);

// The classes of the family, by arity.
struct EventClasses
{
    VelmirClass* eventAction[5]; // EventAction, EventAction`1..`4 (definitions from 1)
    VelmirClass* actionCall[5];  // ActionCall, ActionCall`1..`4
    VelmirClass* korvaEvent[5];  // KorvaEvent, KorvaEvent`1..`4
    VelmirClass* storedArgumentCall;
    VelmirClass* listenerCall;
    VelmirClass* korvaEventBase;
    VelmirClass* listenerCallList;
    VelmirClass* persistentListener;
    VelmirClass* persistentListenerGroup;
    VelmirClass* listenerArguments;
    VelmirClass* listenerMode;
};
const EventClasses& GetEventClasses();
/// The instance of a family's generic definition for the argument classes (arity = count), or the non-generic
/// class for none.
VelmirClass* EventFamilyInstance(VelmirClass* const* family, std::span<VelmirClass* const> arguments);
} // namespace Events
} // namespace KorvaEngine
