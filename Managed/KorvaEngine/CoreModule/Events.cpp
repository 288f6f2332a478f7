// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/KorvaEngine/CoreModule/Events.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/ManagedExceptions.h"
#include "Managed/KorvaEngine/CoreModule/Object.h"
#include "Platform/Velmir/BaseLibrary/VelmirBaseLibrary.h"
#include "Platform/Velmir/BaseLibrary/VelmirCollections.h"
#include "Platform/Velmir/BaseLibrary/VelmirDelegate.h"
#include "Platform/Velmir/BaseLibrary/VelmirGenerics.h"
#include "Platform/Velmir/BaseLibrary/VelmirReflection.h"
#include "Platform/Velmir/VelmirArray.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirException.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirString.h"

namespace KorvaEngine
{
namespace Events
{
namespace
{
// Runs script events. An event keeps persistent listeners, stored as data and found by method
// name, and runtime listeners, added as delegates. Invoke first turns persistent entries into call
// objects if they are marked dirty, then merges persistent and runtime calls into one executing
// list and runs it in order. Changes to either source only set flags, and the next PrepareCalls
// does the work. Events, calls and delegates are class families indexed by argument count: index 0
// is the plain class, 1 to 4 are generic definitions, and this constant sizes the arrays that hold
// their arguments.
constexpr int kMaxArity = 4;

VelmirClass* CorlibClass(VelmirCorlibClass id)
{
    return VelmirGetCorlibClass(id);
}

std::string Utf8(VelmirString* string)
{
    return string != nullptr ? VelmirStringToUTF8(string) : std::string();
}

// The family member of `klass`: its index in the family (the arity), or -1 when it is none of them.
int FamilyArity(const VelmirClass* klass, VelmirClass* const* family)
{
    // The member without arguments is not generic and is compared directly; the others are
    // recognised by their generic definition. ActionCall`1 over Int32 has the definition at index
    // 1, which gives arity 1.
    if (klass == family[0])
        return 0;
    const VelmirClass* definition = VelmirClassIsGenericInstance(klass) ? VelmirClassGetGenericDefinition(klass) : nullptr;
    for (int arity = 1; arity <= kMaxArity; ++arity)
        if (definition != nullptr && definition == family[arity])
            return arity;
    return -1;
}

// The arity of a call class, walking up to the family (StoredArgumentCall`1 derives from ActionCall`1).
int CallArity(const VelmirClass* klass)
{
    for (const VelmirClass* current = klass; current != nullptr; current = VelmirClassGetParent(current))
    {
        const int arity = FamilyArity(current, GetEventClasses().actionCall);
        if (arity >= 0)
            return arity;
    }
    // A class outside the family counts as taking no arguments, so callers can loop over the
    // result without a check.
    return 0;
}

// Expects the family member itself. A declared subclass need not carry the generic arguments, so
// callers walk up to the family class first.
VelmirClass* GenericArgumentClass(const VelmirClass* klass, int index)
{
    return VelmirClassFromType(VelmirClassGetGenericArgument(klass, index));
}

// The class of the call family member of `klass` (itself or its ActionCall`N base).
const VelmirClass* ActionCallClassOf(const VelmirClass* klass)
{
    for (const VelmirClass* current = klass; current != nullptr; current = VelmirClassGetParent(current))
        if (FamilyArity(current, GetEventClasses().actionCall) >= 0)
            return current;
    // Outside the family the class comes back unchanged; CallArity is 0 for it, so no generic
    // argument is read from it.
    return klass;
}

bool IsEngineObjectClass(const VelmirClass* klass)
{
    return VelmirClassHasParent(klass, GetCoreModuleClasses().object);
}

bool IsPrimitive(const VelmirClass* klass)
{
    const VelmirTypeCode code = VelmirTypeGetTypeCode(VelmirClassGetType(klass));
    // Relies on the type codes from Boolean to Double being contiguous. The two pointer-sized
    // integers lie outside that range and are named separately.
    return (code >= kVelmirTypeBoolean && code <= kVelmirTypeDouble) || code == kVelmirTypeIntPtr || code == kVelmirTypeUIntPtr;
}

VelmirClass* ListOf(VelmirClass* elementClass)
{
    return VelmirGenericInstanceGet(VelmirGetBaseClasses().list, {VelmirClassGetType(elementClass)});
}

VelmirObject* ListItem(VelmirList* list, int32_t index)
{
    return *static_cast<VelmirObject**>(VelmirListAddressAt(list, index));
}

[[noreturn]] void RaiseInvalidCast(const char* message)
{
    VelmirRaiseException(VelmirExceptionFromNameMessage(VelmirGetCorlib(), "System", "InvalidCastException", message));
}

// Publishes `next` in place of `expected` by compare-and-swap; false when another thread changed the field first.
bool Publish(VelmirDelegate*& field, VelmirDelegate* expected, VelmirDelegate* next)
{
    // On failure the exchange writes the current value into the local parameter only, so the
    // caller has to load the field again before retrying.
    return std::atomic_ref<VelmirDelegate*>(field).compare_exchange_strong(expected, next);
}

// A new object of the class with the constructor's work done natively.
template <typename T> T* NewOf(VelmirClass* klass)
{
    return static_cast<T*>(VelmirObjectNew(klass));
}

// The slot of one value for a delegate invoke: the reference itself, or the address of the value data.
void* SlotOf(VelmirClass* klass, const void* data)
{
    if (VelmirClassIsValueType(klass))
        return const_cast<void*>(data);
    return *static_cast<VelmirObject* const*>(data);
}
} // namespace

// --- ListenerArguments ----------------------------------------------------------------------------------------

void ListenerArguments::TrimTypeName()
{
    std::string name = Utf8(m_ObjectArgumentAssemblyTypeName);
    if (name.empty())
        return;
    // npos is the largest size_t and also what find returns for a missing marker, so the minimum
    // is the earliest marker present. Positions 40, npos and 60 give 40; with no marker the name
    // stays whole.
    size_t cut = std::string::npos;
    for (const char* marker : {EventTexts::kVersionMarker, EventTexts::kCultureMarker, EventTexts::kTokenMarker})
        cut = std::min(cut, name.find(marker));
    if (cut != std::string::npos)
        name.resize(cut);
    // Runs after the cut, because the suffix is looked for at the end of the name. When it
    // matches, everything from the assembly marker on is replaced.
    const size_t assembly = name.find(EventTexts::kAssemblyMarker);
    const size_t suffixLength = std::strlen(EventTexts::kAssemblySuffix);
    if (assembly != std::string::npos && name.size() >= suffixLength &&
        name.compare(name.size() - suffixLength, suffixLength, EventTexts::kAssemblySuffix) == 0)
        name = name.substr(0, assembly) + EventTexts::kAssemblyReplacement;
    m_ObjectArgumentAssemblyTypeName = VelmirStringNew(name.c_str());
}

// Maps the stored name to a class, falling back to the engine's object class for an empty or
// unresolvable name, so callers need not handle a failed lookup.
VelmirClass* ListenerArguments::ResolveStoredObjectType() const
{
    const std::string name = Utf8(m_ObjectArgumentAssemblyTypeName);
    VelmirClass* objectClass = GetCoreModuleClasses().object;
    if (name.empty())
        return objectClass;
    VelmirClass* found = nullptr;
    // A name without a comma carries no assembly. It is tried in the core module first and then as
    // written.
    if (name.find(',') == std::string::npos)
        found = VelmirReflectionFindClass((name + EventTexts::kCoreModuleQualifier).c_str());
    if (found == nullptr)
        found = VelmirReflectionFindClass(name.c_str());
    return found != nullptr ? found : objectClass;
}

// --- PersistentListener and group -----------------------------------------------------------------------------

void PersistentListener::Construct()
{
    m_Mode = kListenerFromEvent;
    // Any state but 0 makes the listener live: CreatePersistentRuntimeCall skips 0 and does not
    // tell the others apart.
    m_EnabledState = 2;
    m_Arguments = NewOf<ListenerArguments>(GetEventClasses().listenerArguments);
}

// Checks only the stored data. Whether the target really has such a method is settled later by
// FindListenerMethod.
bool PersistentListener::IsValid() const
{
    return Object::op_Implicit(m_Instance) && m_MethodName != nullptr && m_MethodName->m_Length > 0;
}

void PersistentListenerGroup::Construct()
{
    m_Entries = VelmirListNew(ListOf(GetEventClasses().persistentListener), 0);
}

// --- the calls ------------------------------------------------------------------------------------------------

bool ListenerCall::Matches(VelmirObject* target, const VelmirMethod* method) const
{
    // The cast requires each call object to be an ActionCall or to derive from it, as
    // StoredArgumentCall does.
    const VelmirDelegate* action = static_cast<const ActionCall*>(this)->m_Delegate;
    // Target and method must both agree, so the same method on another object stays. A call
    // without a delegate matches nothing.
    return action != nullptr && action->m_Target == target && action->m_Method == method;
}

// Decides whether a delegate may run now. Static methods and targets that are not engine objects
// pass at once; an engine object must still convert to true. The action must not be null, which
// callers test first.
bool ListenerCall::CanInvoke(VelmirDelegate* action)
{
    VelmirObject* target = action->m_Target;
    if (target == nullptr || !IsEngineObjectClass(VelmirObjectGetClass(target)))
        return true;
    return Object::op_Implicit(static_cast<Object*>(target));
}

void ListenerCall::CheckArgumentType(VelmirObject* argument, VelmirClass* expected)
{
    // Null is accepted for every type here. For a value type it is caught later, when Invoke
    // unboxes the element.
    if (argument == nullptr || VelmirClassIsSubclassOf(VelmirObjectGetClass(argument), expected, true))
        return;
    char message[512];
    // snprintf cuts very long type names to fit the buffer and still terminates the text.
    std::snprintf(message, sizeof(message), EventTexts::kWrongArgumentTypeFormat,
                  VelmirReflectionFullName(VelmirObjectGetClass(argument)).c_str(), VelmirReflectionFullName(expected).c_str());
    RaiseArgumentException(message);
}

// The general route, with arguments boxed in an object array. KorvaEvent::Invoke uses it for calls
// that its two direct routes do not cover.
void ListenerCall::Invoke(VelmirArray* arguments)
{
    const EventClasses& classes = GetEventClasses();
    VelmirClass* klass = VelmirObjectGetClass(this);
    // Must come before the arity test: a stored call has arity 1 through its base class and would
    // otherwise demand its argument from the array instead of using its own.
    if (VelmirClassIsGenericInstance(klass) && VelmirClassGetGenericDefinition(klass) == classes.storedArgumentCall)
    {
        static_cast<StoredArgumentCall*>(this)->InvokeStored();
        return;
    }
    auto* call = static_cast<ActionCall*>(this);
    const int arity = call->Arity();
    // A call without arguments ignores the array, whatever its length, so it can sit on an event
    // that has arguments.
    if (arity == 0)
    {
        call->InvokeTyped(nullptr);
        return;
    }
    // The count must match exactly; a null array is as wrong as one that is too short or too long.
    if (arguments == nullptr || VelmirArrayGetLength(arguments) != static_cast<uintptr_t>(arity))
        RaiseArgumentException(EventTexts::kWrongArgumentCount);
    const VelmirClass* family = ActionCallClassOf(klass);
    VelmirObject* elements[kMaxArity] = {};
    for (int i = 0; i < arity; ++i)
    {
        elements[i] =
            *static_cast<VelmirObject**>(VelmirArrayAddressAt(arguments, sizeof(VelmirObject*), static_cast<uintptr_t>(i)));
        // Every element is checked before the target is, so a wrong type raises even when the call
        // would then be skipped.
        CheckArgumentType(elements[i], GenericArgumentClass(family, i));
    }
    if (call->m_Delegate == nullptr || !CanInvoke(call->m_Delegate))
        return;
    void* slots[kMaxArity] = {};
    for (int i = 0; i < arity; ++i)
    {
        VelmirClass* parameter = GenericArgumentClass(family, i);
        if (!VelmirClassIsValueType(parameter))
            slots[i] = elements[i];
        else
            slots[i] = VelmirObjectUnbox(NullCheck(elements[i]));
    }
    VelmirException* exception = nullptr;
    VelmirDelegateInvoke(call->m_Delegate, slots, &exception);
    // Raising leaves the event's loop as well, so listeners after the failing one are not called.
    if (exception != nullptr)
        VelmirRaiseException(exception);
}

int ActionCall::Arity() const
{
    return CallArity(VelmirObjectGetClass(this));
}

// Binds a method to a target as a new call. The delegate class takes the argument classes of the
// call's family member: a StoredArgumentCall`1 over String climbs to ActionCall`1 over String and
// gets EventAction`1 over String.
ActionCall* ActionCall::Create(VelmirClass* callClass, VelmirObject* target, const VelmirMethod* method)
{
    if (target == nullptr)
        VelmirRaiseException(VelmirExceptionArgumentNull(EventTexts::kTargetParameter));
    if (method == nullptr)
        VelmirRaiseException(VelmirExceptionArgumentNull(EventTexts::kMethodParameter));
    const int arity = CallArity(callClass);
    const VelmirClass* family = ActionCallClassOf(callClass);
    VelmirClass* arguments[kMaxArity] = {};
    for (int i = 0; i < arity; ++i)
        arguments[i] = GenericArgumentClass(family, i);
    VelmirClass* delegateClass = EventFamilyInstance(GetEventClasses().eventAction, {arguments, static_cast<size_t>(arity)});
    VelmirDelegate* action = VelmirDelegateCreate(delegateClass, target, method);
    ActionCall* call = NewOf<ActionCall>(callClass);
    // Goes through AddDelegate rather than a plain assignment, so the delegate type check applies
    // for calls of zero or one argument.
    call->AddDelegate(action);
    return call;
}

// Wraps an existing delegate without looking at its target; a null action yields a call that has
// no delegate and is skipped when invoked.
ActionCall* ActionCall::FromAction(VelmirClass* callClass, VelmirDelegate* action)
{
    ActionCall* call = NewOf<ActionCall>(callClass);
    call->AddDelegate(action);
    return call;
}

// The EventAction type of a call class: the family instance for the call's argument classes.
VelmirClass* ActionCall::DelegateClass() const
{
    const VelmirClass* klass = VelmirObjectGetClass(this);
    const int arity = CallArity(klass);
    const VelmirClass* family = ActionCallClassOf(klass);
    VelmirClass* arguments[kMaxArity] = {};
    for (int i = 0; i < arity; ++i)
        arguments[i] = GenericArgumentClass(family, i);
    return EventFamilyInstance(GetEventClasses().eventAction, {arguments, static_cast<size_t>(arity)});
}

void ActionCall::AddDelegate(VelmirDelegate* action)
{
    // Calls with two or more arguments combine and assign directly; those with none or one go
    // through the compare-and-swap loop with its type check.
    if (Arity() >= 2)
    {
        m_Delegate = VelmirDelegateCombine(m_Delegate, action);
        return;
    }
    ChangeDelegate(action, true);
}

void ActionCall::RemoveDelegate(VelmirDelegate* action)
{
    if (Arity() >= 2)
    {
        m_Delegate = VelmirDelegateRemove(m_Delegate, action);
        return;
    }
    ChangeDelegate(action, false);
}

void ActionCall::ChangeDelegate(VelmirDelegate* action, bool add)
{
    VelmirClass* delegateClass = DelegateClass();
    for (;;)
    {
        // Combining works on a snapshot. If another thread changes the field before Publish, the
        // loop starts again from the new value, so neither change is lost.
        VelmirDelegate* current = std::atomic_ref<VelmirDelegate*>(m_Delegate).load();
        VelmirDelegate* next = add ? VelmirDelegateCombine(current, action) : VelmirDelegateRemove(current, action);
        // Checked before publishing, so the field does not take a delegate of another type. A null
        // result is valid: it is what removing the last delegate leaves.
        if (next != nullptr && VelmirObjectGetClass(next) != delegateClass)
            RaiseInvalidCast("The delegate is not of the call's delegate type.");
        if (Publish(m_Delegate, current, next))
            return;
    }
}

// Calls the delegate with raw slots and no checking: there must be one per argument, holding a
// reference or the address of a value, or null for a call without arguments. A missing delegate or
// a target that may not run is skipped silently.
void ActionCall::InvokeTyped(void** argumentSlots)
{
    if (m_Delegate == nullptr || !CanInvoke(m_Delegate))
        return;
    VelmirException* exception = nullptr;
    VelmirDelegateInvoke(m_Delegate, argumentSlots, &exception);
    if (exception != nullptr)
        VelmirRaiseException(exception);
}

// Builds a call that carries its own argument. `argument` points to the value, or, for a reference
// type, to the variable holding the reference. Returns null when the generic class cannot be made,
// which the rebuild treats as no call.
StoredArgumentCall* StoredArgumentCall::Create(VelmirClass* argumentClass, VelmirObject* target, const VelmirMethod* method,
                                               const void* argument)
{
    VelmirClass* callClass = VelmirGenericInstanceGet(GetEventClasses().storedArgumentCall, {VelmirClassGetType(argumentClass)});
    if (callClass == nullptr)
        return nullptr;
    auto* call = static_cast<StoredArgumentCall*>(ActionCall::Create(callClass, target, method));
    // Copies the value's own size, 4 bytes for an Int32, or one pointer for a reference such as a
    // String. Being a copy, it does not follow later edits to the listener's arguments until the
    // calls are rebuilt.
    std::memcpy(&call->m_Argument, argument,
                VelmirClassIsValueType(argumentClass) ? VelmirClassValueSize(argumentClass) : sizeof(void*));
    return call;
}

// Ignores whatever the event was invoked with. The argument class comes straight from the object's
// own class, which is the generic instance made in Create.
void StoredArgumentCall::InvokeStored()
{
    VelmirClass* argumentClass = GenericArgumentClass(VelmirObjectGetClass(this), 0);
    void* slots[1] = {SlotOf(argumentClass, &m_Argument)};
    InvokeTyped(slots);
}

// --- ListenerCallList -----------------------------------------------------------------------------------------

void ListenerCallList::Construct()
{
    VelmirClass* listClass = ListOf(GetEventClasses().listenerCall);
    m_PersistentCalls = VelmirListNew(listClass, 0);
    m_RuntimeCalls = VelmirListNew(listClass, 0);
    m_ExecutingCalls = VelmirListNew(listClass, 0);
    // Set from the start, so the first Prepare fills the executing list.
    m_NeedsUpdate = true;
}

void ListenerCallList::AddPersistent(ListenerCall* call)
{
    VelmirListAdd(m_PersistentCalls, &call);
    m_NeedsUpdate = true;
}

void ListenerCallList::AddRuntime(ListenerCall* call)
{
    VelmirListAdd(m_RuntimeCalls, &call);
    m_NeedsUpdate = true;
}

// Drops every runtime call that matches, so a listener added twice is removed by one call.
// Persistent calls are untouched.
void ListenerCallList::RemoveRuntime(VelmirObject* target, const VelmirMethod* method)
{
    // Keeps the calls that do not match, in order.
    int32_t kept = 0;
    // Compacts in place. With calls A, B, A and A matching, B moves to index 0, kept ends at 1,
    // and indices 1 and 2 are cleared below.
    for (int32_t i = 0; i < m_RuntimeCalls->_size; ++i)
    {
        VelmirObject* call = ListItem(m_RuntimeCalls, i);
        if (!static_cast<ListenerCall*>(call)->Matches(target, method))
            *static_cast<VelmirObject**>(VelmirListAddressAt(m_RuntimeCalls, kept++)) = call;
    }
    // Clears the leftover slots so the list's storage no longer keeps removed calls alive. It runs
    // before _size shrinks, while these indices are still inside the list.
    for (int32_t i = kept; i < m_RuntimeCalls->_size; ++i)
        *static_cast<VelmirObject**>(VelmirListAddressAt(m_RuntimeCalls, i)) = nullptr;
    m_RuntimeCalls->_size = kept;
    // Direct edits bypass the list's own methods, so the version is raised by hand, as .NET lists
    // do to let enumerators notice a change.
    ++m_RuntimeCalls->_version;
    m_NeedsUpdate = true;
}

// Drops the built calls only; the listener entries they came from stay in the event's persistent
// group.
void ListenerCallList::ClearPersistent()
{
    for (int32_t i = 0; i < m_PersistentCalls->_size; ++i)
        *static_cast<VelmirObject**>(VelmirListAddressAt(m_PersistentCalls, i)) = nullptr;
    m_PersistentCalls->_size = 0;
    ++m_PersistentCalls->_version;
    m_NeedsUpdate = true;
}

// Returns the merged list, rebuilt only after a change. It is the same list object each time, so a
// caller must not keep it as a snapshot across a later rebuild.
VelmirList* ListenerCallList::Prepare()
{
    if (!m_NeedsUpdate)
        return m_ExecutingCalls;
    for (int32_t i = 0; i < m_ExecutingCalls->_size; ++i)
        *static_cast<VelmirObject**>(VelmirListAddressAt(m_ExecutingCalls, i)) = nullptr;
    m_ExecutingCalls->_size = 0;
    ++m_ExecutingCalls->_version;
    // This order is the calling order: persistent listeners first, then runtime ones, each in the
    // order they were added.
    for (VelmirList* source : {m_PersistentCalls, m_RuntimeCalls})
        for (int32_t i = 0; i < source->_size; ++i)
        {
            VelmirObject* call = ListItem(source, i);
            VelmirListAdd(m_ExecutingCalls, &call);
        }
    m_NeedsUpdate = false;
    return m_ExecutingCalls;
}

// --- KorvaEvent -----------------------------------------------------------------------------------------------

KorvaEvent* KorvaEvent::New(VelmirClass* eventClass)
{
    KorvaEvent* event = NewOf<KorvaEvent>(eventClass);
    event->Construct();
    return event;
}

void KorvaEvent::Construct()
{
    m_InvokeArray = nullptr;
    // Starts dirty so that the first PrepareCalls builds calls from whatever the persistent group
    // holds by then.
    m_CallsDirty = true;
    m_Calls = NewOf<ListenerCallList>(GetEventClasses().listenerCallList);
    m_Calls->Construct();
    m_PersistentGroup = NewOf<PersistentListenerGroup>(GetEventClasses().persistentListenerGroup);
    m_PersistentGroup->Construct();
    // Taken from the object's actual class, so a declared subclass records its own name and not
    // that of its generic base.
    m_EventTypeName = VelmirStringNew(VelmirReflectionAssemblyQualifiedName(VelmirObjectGetClass(this)).c_str());
}

namespace
{
// The KorvaEvent family member of an event's class: the class itself or, for a declared subclass such as a
// widget's value event, the KorvaEvent`N base it derives from.
const VelmirClass* EventFamilyMemberOf(const VelmirClass* klass)
{
    for (const VelmirClass* current = klass; current != nullptr; current = VelmirClassGetParent(current))
        if (FamilyArity(current, GetEventClasses().korvaEvent) >= 0)
            return current;
    return klass;
}
} // namespace

int KorvaEvent::Arity() const
{
    // An event class outside the family yields -1, which is raised to 0 so that it behaves as an
    // event without arguments.
    return std::max(0, FamilyArity(EventFamilyMemberOf(VelmirObjectGetClass(this)), GetEventClasses().korvaEvent));
}

// The index must be below Arity. Walking up to the family member first is what makes this work for
// a declared subclass.
VelmirClass* KorvaEvent::ArgumentClass(int index) const
{
    return GenericArgumentClass(EventFamilyMemberOf(VelmirObjectGetClass(this)), index);
}

// Wraps the action in the call class for the event's own argument types. Duplicates are not
// filtered: adding an action twice makes two calls, and it runs twice.
void KorvaEvent::AddListener(VelmirDelegate* action)
{
    VelmirClass* arguments[kMaxArity] = {};
    const int arity = Arity();
    for (int i = 0; i < arity; ++i)
        arguments[i] = ArgumentClass(i);
    VelmirClass* callClass = EventFamilyInstance(GetEventClasses().actionCall, {arguments, static_cast<size_t>(arity)});
    AddRuntimeCall(ActionCall::FromAction(callClass, action));
}

void KorvaEvent::RemoveListener(VelmirDelegate* action)
{
    // A null action becomes a null target and a null method instead of being dereferenced.
    RemoveListener(action != nullptr ? action->m_Target : nullptr, action != nullptr ? action->m_Method : nullptr);
}

void KorvaEvent::AddRuntimeCall(ListenerCall* call)
{
    m_Calls->AddRuntime(call);
}

void KorvaEvent::RemoveListener(VelmirObject* target, const VelmirMethod* method)
{
    m_Calls->RemoveRuntime(target, method);
}

VelmirList* KorvaEvent::PrepareCalls()
{
    // Has to precede Prepare: rebuilding adds persistent calls and marks the list for update. In
    // the other order the returned list would lack them.
    RebuildPersistentIfDirty();
    return m_Calls->Prepare();
}

void KorvaEvent::MarkPersistentDirty()
{
    // The old calls must go before the rebuild, which only appends; otherwise each persistent
    // listener would be called twice.
    m_Calls->ClearPersistent();
    m_CallsDirty = true;
}

void KorvaEvent::RebuildPersistentIfDirty()
{
    if (!m_CallsDirty)
        return;
    VelmirList* entries = m_PersistentGroup->m_Entries;
    for (int32_t i = 0; entries != nullptr && i < entries->_size; ++i)
    {
        auto* listener = static_cast<PersistentListener*>(ListItem(entries, i));
        // Null and incomplete entries are passed over, so one broken listener does not stop the
        // others.
        if (listener == nullptr || !listener->IsValid())
            continue;
        // No call is made when the listener is switched off or its method cannot be found.
        if (ListenerCall* call = CreatePersistentRuntimeCall(listener, this))
            m_Calls->AddPersistent(call);
    }
    // Cleared even if entries were skipped; a listener that becomes valid later is picked up only
    // after MarkPersistentDirty.
    m_CallsDirty = false;
}

// Takes one slot per event argument: the reference itself, or the address of a value. Each call
// goes by the cheapest route that fits it: typed slots, no arguments, or a boxed array.
void KorvaEvent::Invoke(void** argumentSlots)
{
    VelmirList* calls = PrepareCalls();
    const int arity = Arity();
    VelmirClass* typedCallClass = nullptr;
    // Only events with one argument get the typed route; calls with two to four arguments go
    // through the boxed array.
    if (arity == 1)
    {
        VelmirClass* argument = ArgumentClass(0);
        typedCallClass = EventFamilyInstance(GetEventClasses().actionCall, {&argument, 1});
    }
    // Listeners added or removed by a running listener only mark the list for update, so this pass
    // goes on with the calls already merged.
    for (int32_t i = 0; i < calls->_size; ++i)
    {
        auto* call = static_cast<ListenerCall*>(ListItem(calls, i));
        VelmirClass* callClass = VelmirObjectGetClass(call);
        if (typedCallClass != nullptr && VelmirClassHasParent(callClass, typedCallClass))
        {
            // A stored call wins over the event's value: an Int32 event invoked with 9 still
            // passes 5 to a listener that stores 5.
            if (VelmirClassIsGenericInstance(callClass) &&
                VelmirClassGetGenericDefinition(callClass) == GetEventClasses().storedArgumentCall)
                static_cast<StoredArgumentCall*>(call)->InvokeStored();
            else
                static_cast<ActionCall*>(call)->InvokeTyped(argumentSlots);
            continue;
        }
        // A listener without arguments can hang on any event, so the slots are left out rather
        // than passed on.
        if (callClass == GetEventClasses().actionCall[0])
        {
            static_cast<ActionCall*>(call)->InvokeTyped(nullptr);
            continue;
        }
        // Made on first need and kept for later invocations. Its length is the event's arity,
        // which a call's Invoke checks.
        if (m_InvokeArray == nullptr)
            m_InvokeArray = VelmirArrayNew(CorlibClass(kVelmirCorlibObject), static_cast<uintptr_t>(arity));
        for (int a = 0; a < arity; ++a)
        {
            VelmirClass* argument = ArgumentClass(a);
            // Values are boxed from their address, while references are stored directly.
            VelmirObject* boxed = VelmirClassIsValueType(argument) ? VelmirValueBox(argument, argumentSlots[a])
                                                                   : static_cast<VelmirObject*>(argumentSlots[a]);
            *static_cast<VelmirObject**>(VelmirArrayAddressAt(m_InvokeArray, sizeof(VelmirObject*), static_cast<uintptr_t>(a))) =
                boxed;
        }
        call->Invoke(m_InvokeArray);
    }
}

const VelmirMethod* KorvaEvent::FindListenerMethod(PersistentListener* listener)
{
    // Without stored arguments the engine's object class stands in; the type matters only in
    // object argument mode.
    VelmirClass* argumentType =
        listener->m_Arguments != nullptr ? listener->m_Arguments->ResolveStoredObjectType() : GetCoreModuleClasses().object;
    return FindListenerMethod(listener->m_MethodName, listener->m_Instance, listener->m_Mode, argumentType);
}

// Turns the listener's mode into the parameter list to search for. Int mode looks for a method
// with one Int32 parameter, and the mode that follows the event uses the event's own argument
// classes.
const VelmirMethod* KorvaEvent::FindListenerMethod(VelmirString* name, VelmirObject* target, int32_t mode,
                                                   VelmirClass* argumentType)
{
    const std::string text = Utf8(name);
    VelmirClass* parameter = nullptr;
    switch (mode)
    {
    case kListenerFromEvent:
        return FindEventMethod(name, target);
    case kListenerNoArgument:
        return FindValidMethod(target, text.c_str(), {});
    case kListenerObjectArgument:
        parameter = argumentType != nullptr ? argumentType : GetCoreModuleClasses().object;
        break;
    case kListenerIntArgument:
        parameter = CorlibClass(kVelmirCorlibInt32);
        break;
    case kListenerFloatArgument:
        parameter = CorlibClass(kVelmirCorlibSingle);
        break;
    case kListenerStringArgument:
        parameter = CorlibClass(kVelmirCorlibString);
        break;
    case kListenerBoolArgument:
        parameter = CorlibClass(kVelmirCorlibBoolean);
        break;
    default:
        // An unknown mode finds no method, so the listener gets no call.
        return nullptr;
    }
    return FindValidMethod(target, text.c_str(), {&parameter, 1});
}

const VelmirMethod* KorvaEvent::FindEventMethod(VelmirString* name, VelmirObject* target)
{
    VelmirClass* parameters[kMaxArity] = {};
    const int arity = Arity();
    for (int i = 0; i < arity; ++i)
        parameters[i] = ArgumentClass(i);
    return FindValidMethod(target, Utf8(name).c_str(), {parameters, static_cast<size_t>(arity)});
}

ListenerCall* KorvaEvent::CreateCall(VelmirObject* target, const VelmirMethod* method)
{
    VelmirClass* arguments[kMaxArity] = {};
    const int arity = Arity();
    for (int i = 0; i < arity; ++i)
        arguments[i] = ArgumentClass(i);
    return ActionCall::Create(EventFamilyInstance(GetEventClasses().actionCall, {arguments, static_cast<size_t>(arity)}), target,
                              method);
}

// Finds an instance method by name and parameter types, starting at the target's own class and
// moving up through its parents, so a method in a derived class wins over one of the same name in
// a base.
const VelmirMethod* KorvaEvent::FindValidMethod(VelmirObject* target, const char* name, std::span<VelmirClass* const> parameters)
{
    if (target == nullptr || name == nullptr)
        return nullptr;
    VelmirClass* root = CorlibClass(kVelmirCorlibObject);
    // The method the default selection picks in one class: an exact match first, else the first whose
    // parameters accept the requested types.
    auto findIn = [&](const VelmirClass* klass) -> const VelmirMethod*
    {
        const VelmirMethod* assignable = nullptr;
        void* iterator = nullptr;
        while (const VelmirMethod* method = VelmirClassGetMethods(klass, &iterator))
        {
            // Static methods, open generic methods and those with another parameter count cannot
            // be bound to a target with these arguments.
            if (std::strcmp(VelmirMethodGetName(method), name) != 0 || !VelmirMethodIsInstance(method) ||
                VelmirMethodIsGenericDefinition(method) ||
                VelmirMethodGetParamCount(method) != static_cast<int>(parameters.size()))
                continue;
            bool exact = true;
            bool accepts = true;
            for (size_t i = 0; i < parameters.size(); ++i)
            {
                VelmirClass* declared = VelmirClassFromType(VelmirMethodGetParam(method, static_cast<int>(i)));
                exact = exact && declared == parameters[i];
                // Accepts a parameter declared as a base of the requested type, so a method taking
                // the engine's object class can serve a listener that stores a more specific one.
                accepts = accepts && VelmirClassIsSubclassOf(parameters[i], declared, true);
            }
            // An exact match ends the search in this class even if an accepting method came
            // earlier. With no parameters, the first method that passes the filter is exact.
            if (exact)
                return method;
            if (accepts && assignable == nullptr)
                assignable = method;
        }
        return assignable;
    };
    // Stops before System.Object, so methods declared there cannot be chosen as listeners.
    for (const VelmirClass* klass = VelmirObjectGetClass(target); klass != nullptr && klass != root;
         klass = VelmirClassGetParent(klass))
    {
        const VelmirMethod* method = findIn(klass);
        if (method == nullptr)
            continue;
        bool agree = true;
        // Each pair must be primitive on both sides or on neither. A method declared with
        // System.Object may accept an Int32, but it fails here and the search goes on in the
        // parent class.
        for (size_t i = 0; i < parameters.size(); ++i)
            agree = agree && IsPrimitive(VelmirClassFromType(VelmirMethodGetParam(method, static_cast<int>(i)))) ==
                                 IsPrimitive(parameters[i]);
        if (agree)
            return method;
    }
    return nullptr;
}

void KorvaEvent::OnAfterDeserialize()
{
    // Loaded data may have replaced the listeners, so calls built earlier are dropped and made
    // again on the next PrepareCalls.
    MarkPersistentDirty();
    m_EventTypeName = VelmirStringNew(VelmirReflectionAssemblyQualifiedName(VelmirObjectGetClass(this)).c_str());
}

VelmirString* KorvaEvent::ToString()
{
    // Both halves come from the same class, so the text is the full type name twice with the
    // separator between.
    const std::string text = VelmirReflectionFullName(VelmirObjectGetClass(this)) + EventTexts::kToStringSeparator +
                             VelmirReflectionFullName(VelmirObjectGetClass(this));
    return VelmirStringNew(text.c_str());
}

// --- persistent calls -----------------------------------------------------------------------------------------

ListenerCall* CreatePersistentRuntimeCall(PersistentListener* listener, KorvaEvent* event)
{
    // State 0 switches the listener off without removing its entry.
    if (listener->m_EnabledState == 0 || event == nullptr)
        return nullptr;
    // Resolved by name at each rebuild, so a method that no longer exists simply leaves the
    // listener without a call.
    const VelmirMethod* method = event->FindListenerMethod(listener);
    if (method == nullptr)
        return nullptr;
    ListenerArguments* arguments = listener->m_Arguments;
    VelmirObject* target = listener->m_Instance;
    switch (listener->m_Mode)
    {
    case kListenerFromEvent:
        return event->CreateCall(target, method);
    case kListenerNoArgument:
        // Uses the plain call class whatever the event's arity, which is the case Invoke
        // recognises by comparing with index 0.
        return ActionCall::Create(GetEventClasses().actionCall[0], target, method);
    case kListenerObjectArgument:
        return CreateObjectCall(target, method, arguments);
    case kListenerIntArgument:
        // The class named here decides how many bytes Create reads from the field, so class and
        // field type must stay paired in each of these cases.
        return StoredArgumentCall::Create(CorlibClass(kVelmirCorlibInt32), target, method, &arguments->m_IntArgument);
    case kListenerFloatArgument:
        return StoredArgumentCall::Create(CorlibClass(kVelmirCorlibSingle), target, method, &arguments->m_FloatArgument);
    case kListenerStringArgument:
        return StoredArgumentCall::Create(CorlibClass(kVelmirCorlibString), target, method, &arguments->m_StringArgument);
    case kListenerBoolArgument:
        return StoredArgumentCall::Create(CorlibClass(kVelmirCorlibBoolean), target, method, &arguments->m_BoolArgument);
    default:
        return nullptr;
    }
}

ListenerCall* CreateObjectCall(VelmirObject* target, const VelmirMethod* method, ListenerArguments* arguments)
{
    VelmirClass* argumentType = arguments != nullptr ? arguments->ResolveStoredObjectType() : GetCoreModuleClasses().object;
    Object* value = arguments != nullptr ? arguments->m_ObjectArgument : nullptr;
    // A stored object that does not fit the resolved type is replaced by null; the listener is
    // still called, with a null argument.
    if (Object::op_Implicit(value) && !VelmirClassIsSubclassOf(VelmirObjectGetClass(value), argumentType, true))
        value = nullptr;
    // Passing the address of a local is fine because Create copies the reference before it
    // returns.
    return StoredArgumentCall::Create(argumentType, target, method, &value);
}

// Picks the family member by argument count and closes it over those classes: two arguments use
// family[2], none the plain class. More than four would overrun the array below.
VelmirClass* EventFamilyInstance(VelmirClass* const* family, std::span<VelmirClass* const> arguments)
{
    if (arguments.empty())
        return family[0];
    const VelmirType* types[kMaxArity] = {};
    for (size_t i = 0; i < arguments.size(); ++i)
        types[i] = VelmirClassGetType(arguments[i]);
    return VelmirGenericInstanceGet(family[arguments.size()], {types, arguments.size()});
}
} // namespace Events
} // namespace KorvaEngine
