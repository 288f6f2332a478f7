// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/ScriptComponents/ScriptMessages.h"

#include <xxhash.h>

#include <cstring>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageDispatchTable.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Modules/ModuleInterfaces.h"
#include "Runtime/Modules/PhysicsModuleInterface.h"
#include "Runtime/ScriptComponents/ScriptAssetCache.h"
#include "Runtime/ScriptComponents/ScriptBehaviour.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Scripting/ScriptingCall.h"
#include "Runtime/Scripting/ScriptingClassLookup.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingWrapper.h"
#include "Runtime/Utilities/EngineCallbacks.h"
#include "Runtime/Utilities/HashMap.h"

namespace
{
// Calls methods on script instances, both for messages sent by name and for engine messages
// identified by index. A send by name walks the game object's components, finds the method through
// a cache and invokes it with at most one managed value, converted to the parameter's type. An
// engine message takes its method from the behaviour's slots and its argument from the typed
// message data. On both paths a result goes on to coroutine creation only if no exception was
// raised and the receiver still exists.
constexpr uint32_t kMethodNameHashSeed = 0x8f37154b;

// Element type codes of method parameters.
enum : int
{
    kTypeCodeFirstPrimitive = 2,
    kTypeCodeInt32 = 8,
    kTypeCodeSingle = 12,
    kTypeCodeDouble = 13,
    kTypeCodeLastPrimitive = 13,
    kTypeCodeString = 14,
    kTypeCodeValueType = 17,
    kTypeCodeClass = 18,
    kTypeCodeObject = 28,
};

// The name takes part only as its 32-bit hash, so two names of one class can produce the same key;
// the full name in MethodEntry tells them apart.
struct MethodKey
{
    ScriptingClassPtr klass;
    uint32_t nameHash;
    bool operator==(const MethodKey& other) const { return klass == other.klass && nameHash == other.nameHash; }
};

struct MethodKeyHash
{
    uint32_t operator()(const MethodKey& key) const
    {
        return core::hash<ScriptingClassPtr>()(key.klass) ^ core::hash<uint32_t>()(key.nameHash);
    }
};

struct MethodEntry
{
    core::string name; // the name this entry answers; another name with the same hash is a miss
    ScriptingMethodPtr method = nullptr;
    // Separates an entry the map has just created from a stored miss, whose method is null as
    // well.
    bool filled = false;
};

using MethodLookupCache = core::hash_map<MethodKey, MethodEntry, MethodKeyHash>;
MethodLookupCache* s_LookupCache = nullptr;

void ClearOnDomainReady()
{
    ClearScriptMethodLookupCache();
}

bool IsMessageClassOrSubclass(ScriptingClassPtr klass, ScriptingClassPtr parent)
{
    // Null on either side never matches, and a class counts as matching itself.
    return klass != nullptr && parent != nullptr && (klass == parent || ScriptingClassIsSubclassOf(klass, parent));
}

int TypeCodeOfClass(ScriptingClassPtr klass)
{
    // A null class gives 0, which is outside the primitive range and equals none of the codes
    // above, so every comparison with it fails.
    return klass != nullptr ? ScriptingTypeGetTypeCode(ScriptingClassGetType(klass)) : 0;
}

// A boxed number read as a double, for the conversions between the three numeric kinds.
bool ReadNumber(ScriptingObjectPtr value, int code, double& out)
{
    // The code must be that of the value's own class, because it decides how the unboxed bytes are
    // read. A double holds every int32 and float exactly, so nothing is lost in this step.
    const void* data = ScriptingObjectUnbox(value);
    switch (code)
    {
    case kTypeCodeInt32:
        out = *static_cast<const int32_t*>(data);
        return true;
    case kTypeCodeSingle:
        out = *static_cast<const float*>(data);
        return true;
    case kTypeCodeDouble:
        out = *static_cast<const double*>(data);
        return true;
    default:
        return false;
    }
}

// Holds a converted primitive for the duration of one call.
union ConvertedValue
{
    int32_t i;
    float f;
    double d;
};

// Adds the value as the one argument of a parameter of `parameterType`; false when the value does not fit.
bool AddArgument(ScriptingCall& call, ScriptingTypePtr parameterType, ScriptingObjectPtr value, ConvertedValue& converted)
{
    const int code = ScriptingTypeGetTypeCode(parameterType);
    ScriptingClassPtr parameterClass = ScriptingClassFromType(parameterType);
    ScriptingClassPtr valueClass = ScriptingObjectGetClass(value);
    // An exact match passes the boxed bytes through for every primitive; conversion is tried only
    // among int, single and double. A boxed int 3 for a single parameter is read as 3.0 and passed
    // on as 3.0f, while a value of code 2 for an int parameter is refused by ReadNumber.
    if (code >= kTypeCodeFirstPrimitive && code <= kTypeCodeLastPrimitive)
    {
        const int valueCode = TypeCodeOfClass(valueClass);
        if (valueCode == code)
        {
            call.AddStruct(ScriptingObjectUnbox(value));
            return true;
        }
        double number = 0.0;
        if (!ReadNumber(value, valueCode, number))
            return false;
        switch (code)
        {
        case kTypeCodeDouble:
            converted.d = number;
            break;
        case kTypeCodeSingle:
            // Narrowing can round: the int 16777217 arrives as 16777216.
            converted.f = static_cast<float>(number);
            break;
        case kTypeCodeInt32:
            if (valueCode == kTypeCodeInt32)
                return false;
            converted.i = static_cast<int32_t>(number); // toward zero
            break;
        default:
            return false;
        }
        // All members start at the union's address, so this works for whichever one was just
        // written. The union belongs to the caller, which keeps the address valid until the
        // invocation is over.
        call.AddStruct(&converted);
        return true;
    }
    switch (code)
    {
    case kTypeCodeString:
        // The value is reinterpreted as a managed string below, so its class has to be one.
        if (valueClass == nullptr || TypeCodeOfClass(valueClass) != kTypeCodeString)
            return false;
        call.AddManagedString(reinterpret_cast<ScriptingStringPtr>(value));
        return true;
    case kTypeCodeObject:
        call.AddObject(value);
        return true;
    case kTypeCodeValueType:
        // The raw bytes are passed on, so the classes must be identical; there is no base class
        // case as for references.
        if (valueClass != parameterClass)
            return false;
        call.AddStruct(ScriptingObjectUnbox(value));
        return true;
    case kTypeCodeClass:
        if (!IsMessageClassOrSubclass(valueClass, parameterClass))
            return false;
        call.AddObject(value);
        return true;
    // Parameters of any remaining kind are refused here, which sends InvokeWithArgument to its
    // reflection fallback.
    default:
        return false;
    }
}
} // namespace

void InitializeScriptMethodLookupCache()
{
    // Repeating the call changes nothing: an existing cache is kept and the callback is registered
    // at most once.
    if (s_LookupCache == nullptr)
        s_LookupCache = KORVA_NEW(MethodLookupCache, kMemLazyScriptCache)(kMemLazyScriptCache);
    CallbackArray<>& domainReady = EngineCallbacks::Get().scriptingDomainReady;
    if (!domainReady.IsRegistered(&ClearOnDomainReady))
        domainReady.Register(&ClearOnDomainReady);
}

void CleanupScriptMethodLookupCache()
{
    EngineCallbacks::Get().scriptingDomainReady.Unregister(&ClearOnDomainReady);
    if (s_LookupCache != nullptr)
        KORVA_DELETE(s_LookupCache, kMemLazyScriptCache);
    // Null sends later lookups down the uncached path and lets a new initialization build a cache
    // again.
    s_LookupCache = nullptr;
}

void ClearScriptMethodLookupCache()
{
    if (s_LookupCache != nullptr)
        s_LookupCache->clear();
}

ScriptingMethodPtr FindScriptMethodCached(ScriptingClassPtr klass, const char* name)
{
    if (klass == nullptr || name == nullptr)
        return nullptr;
    // Before initialization and after cleanup the class is searched directly, with the same flags
    // as a cached lookup.
    if (s_LookupCache == nullptr)
        return ScriptingFindMethodWithFlags(klass, name, kScriptingMethodInstanceOnly);
    const MethodKey key{klass, XXH32(name, std::strlen(name), kMethodNameHashSeed)};
    // Indexing creates an empty entry for a new key, which is filled below. Two colliding names
    // asked for in turn keep replacing each other, which costs a search each time.
    MethodEntry& entry = (*s_LookupCache)[key];
    if (entry.filled && std::strcmp(entry.name.c_str(), name) == 0)
        return entry.method;
    entry.filled = true;
    entry.name = name;
    // A null result is stored too, so a class without the method is not searched again for every
    // message.
    entry.method = ScriptingFindMethodWithFlags(klass, name, kScriptingMethodInstanceOnly);
    return entry.method;
}

bool SendScriptingMessage(GameObject& gameObject, const char* name, ScriptingObjectPtr value)
{
    if (!gameObject.IsActiveInHierarchy())
        return false;
    // This only warns; the message is still delivered.
    if ((GetCallbackRestrictions() & kCallbackRestrictSendMessage) != 0)
        KORVA_WARNING("SendMessage cannot be called during Awake, CheckConsistency, or OnValidate.");

    // A receiver may destroy the game object: it is looked up again by ID at every step.
    const InstanceID self = gameObject.GetInstanceID();
    bool received = false;
    for (int i = 0;; ++i)
    {
        Object* object = FindObjectInInstanceIDMap(self);
        if (object == nullptr)
            return true;
        GameObject& current = static_cast<GameObject&>(*object);
        // The count is read again on each pass, so the bound follows components that a receiver
        // adds or removes.
        if (i >= current.GetComponentCount())
            break;
        Component* component = current.GetComponentAtIndex(i);
        // The comparison is exact: a component whose type derives from ScriptBehaviour is passed
        // over too.
        if (component == nullptr || component->GetType() != TypeOf<ScriptBehaviour>())
            continue;
        ScriptBehaviour& behaviour = static_cast<ScriptBehaviour&>(*component);
        if (behaviour.GetInstance() == nullptr)
            continue;
        ScriptingMethodPtr method = FindScriptMethodCached(behaviour.GetClass(), name);
        if (method == nullptr)
            continue;
        // The enabled flag is not consulted, so a disabled behaviour receives the message as well,
        // unlike in HandleMessage.
        behaviour.InvokeMethodOrCoroutine(method, value);
        // Set even when the method threw or its argument was rejected, because the outcome of the
        // invocation is not examined.
        received = true;
        // If the receiver destroyed the game object, `current` and `behaviour` no longer refer to
        // live objects, so the walk ends here.
        if (FindObjectInInstanceIDMap(self) == nullptr)
            return true;
    }
    return received;
}

// --- script behaviour members ------------------------------------------------------------------------------------

ScriptingMethodPtr ScriptBehaviour::FindMethod(const char* name) const
{
    // This searches the class on every call and does not go through the lookup cache.
    ScriptingClassPtr klass = GetClass();
    return klass != nullptr && name != nullptr ? ScriptingFindMethodWithFlags(klass, name, kScriptingMethodInstanceOnly)
                                               : nullptr;
}

bool ScriptBehaviour::HasMessageHandler(Component* receiver, int messageIndex, MessageData&)
{
    const ScriptBehaviour& self = static_cast<const ScriptBehaviour&>(*receiver);
    // Message methods sit behind the first kMessageSlotCount slots, so message 3 is at
    // kMessageSlotCount + 3. HandleMessage must use the same offset.
    return self.GetInstance() != nullptr && self.GetMethod(kMessageSlotCount + messageIndex) != nullptr;
}

void ScriptBehaviour::HandleMessage(Component* receiver, int messageIndex, MessageData& data)
{
    ScriptBehaviour& self = static_cast<ScriptBehaviour&>(*receiver);
    ScriptingObjectPtr instance = self.GetInstance();
    // HasMessageHandler tests neither for state machine behaviours nor for the enabled flag, so a
    // positive answer from it does not mean that the method will run.
    if (self.IsStateMachineBehaviour() || instance == nullptr)
        return;
    ScriptingMethodPtr method = self.GetMethod(kMessageSlotCount + messageIndex);
    if (method == nullptr)
        return;
    const MessageDescriptor& message = MessageDispatchTable::GetMessage(messageIndex);
    // A disabled behaviour still gets messages whose options lack this flag.
    if (!self.GetEnabled() && (message.options & kMessageScriptsOnlyWhenEnabled) != 0)
        return;

    const InstanceID id = self.GetInstanceID();
    ScriptingCall call(instance, method);
    call.SetLogContext(id);
    // A message without a data type adds no argument.
    if (data.type == nullptr)
    {
    }
    else if (data.type == TypeOf<NonObjectType::Int>())
    {
        call.AddInt(data.GetData<int32_t>());
    }
    else if (data.type == TypeOf<NonObjectType::Float>())
    {
        call.AddFloat(data.GetData<float>());
    }
    else if (data.type == TypeOf<NonObjectType::Bool>())
    {
        // The message data carries the bool as a 32-bit integer; any nonzero value is true.
        call.AddBoolean(data.GetData<int32_t>() != 0);
    }
    else if (data.type == TypeOf<NonObjectType::Collision>())
    {
        // The physics module builds the managed record for this receiver's side of the collision.
        IPhysics* physics = GetPhysicsModule();
        const CollisionRecord* record = static_cast<const CollisionRecord*>(data.GetData<void*>());
        // Without a module or a record the argument is still added, as null, so the argument count
        // stays the same.
        call.AddObject(physics != nullptr && record != nullptr ? physics->ConvertCollisionToScripting(*record) : nullptr);
    }
    else if (data.type == TypeOf<NonObjectType::Collision2D>())
    {
        // This build has no 2D physics module to build its collision records.
        call.AddObject(nullptr);
    }
    else if (data.type == TypeOf<NonObjectType::ManagedObject>())
    {
        ScriptingObjectPtr object = reinterpret_cast<ScriptingObjectPtr>(data.scriptingObject);
        // A null object has no class to compare and a method without parameters expects none, so
        // both skip the check.
        if (object != nullptr && ScriptingMethodGetParameterCount(method) > 0)
        {
            ScriptingClassPtr expected = ScriptingClassFromType(ScriptingMethodGetParameterType(method, 0));
            ScriptingClassPtr actual = ScriptingObjectGetClass(object);
            // A parameter class that cannot be resolved lets the object through unchecked.
            if (expected != nullptr && !IsMessageClassOrSubclass(actual, expected))
            {
                KORVA_ERROR_OBJECT(id, "%s couldn't be called because the expected parameter %s doesn't match %s.",
                                   ScriptingMethodGetName(method), ScriptingClassGetName(expected),
                                   ScriptingClassGetName(actual));
                return;
            }
        }
        call.AddObject(object);
    }
    else
    {
        // Every other type is taken to carry a native object pointer. A new plain data type needs
        // its own branch above, or its bytes would be read as a pointer.
        call.AddObject(GetOrCreateScriptingWrapper(data.GetData<Object*>()));
    }
    ScriptingExceptionPtr exception = nullptr;
    ScriptingObjectPtr result = call.Invoke(&exception);
    // The script may have destroyed the behaviour. The instance's cached native pointer reveals
    // that, so it is tested before `self` is used again.
    if (result != nullptr && exception == nullptr && GetCachedPtrFromScriptingWrapper(instance) != nullptr)
        self.TryCreateCoroutine(method, result);
}

ScriptingObjectPtr ScriptBehaviour::InvokeWithArgument(ScriptingMethodPtr method, ScriptingObjectPtr value,
                                                       ScriptingExceptionPtr* exception)
{
    *exception = nullptr;
    ScriptingObjectPtr instance = GetInstance();
    ScriptingCall call(instance, method);
    // The exception goes back through the out parameter and InvokeMethodOrCoroutine logs it;
    // logging here too would report it twice.
    call.SetLogExceptions(false);
    call.SetLogContext(GetInstanceID());
    const int count = ScriptingMethodGetParameterCount(method);
    const char* methodName = ScriptingMethodGetName(method);
    // A method without parameters is called even when a value was given; the value is dropped.
    if (count == 0)
        return call.Invoke(exception);
    // Null means "no argument", so it is refused even where the parameter could hold null. The
    // caller sees a null result without an exception and stops there.
    if (value == nullptr)
    {
        KORVA_ERROR_OBJECT(GetInstanceID(),
                           "Failed to call function %s of class %s\nCalling function %s with no parameters but the function "
                           "requires %d.",
                           methodName, GetScriptClassName().c_str(), methodName, count);
        return nullptr;
    }
    if (count != 1)
    {
        KORVA_ERROR_OBJECT(GetInstanceID(),
                           "Failed to call function %s of class %s\nCalling function %s with 1 parameter but the function "
                           "requires %d.",
                           methodName, GetScriptClassName().c_str(), methodName, count);
        return nullptr;
    }
    ConvertedValue converted{};
    // AddArgument adds nothing to the call when it returns false, so `call` can simply be
    // abandoned for the fallback.
    if (AddArgument(call, ScriptingMethodGetParameterType(method, 0), value, converted))
        return call.Invoke(exception);

    // The value does not fit the parameter as it stands: the managed side calls the method by reflection.
    ScriptingMethodPtr invokeMember = GetCoreScriptingClasses().setupCoroutineInvokeMember;
    if (invokeMember == nullptr)
    {
        KORVA_ERROR_OBJECT(GetInstanceID(),
                           "Failed to call function %s of class %s\nThe value does not match the parameter of %s.", methodName,
                           GetScriptClassName().c_str(), methodName);
        return nullptr;
    }
    // Built without an instance: the receiver travels as the first ordinary argument, followed by
    // the method name and the value, in the order the managed method takes them.
    ScriptingCall fallback(invokeMember);
    fallback.SetLogExceptions(false);
    fallback.SetLogContext(GetInstanceID());
    fallback.AddObject(instance);
    fallback.AddString(methodName);
    fallback.AddObject(value);
    return fallback.Invoke(exception);
}

Coroutine* ScriptBehaviour::InvokeMethodOrCoroutine(ScriptingMethodPtr method, ScriptingObjectPtr value)
{
    // The ID and the instance are read before the call, because afterwards this object may be gone
    // while logging and the survival check still need them.
    const InstanceID id = GetInstanceID();
    ScriptingObjectPtr instance = GetInstance();
    ScriptingExceptionPtr exception = nullptr;
    ScriptingObjectPtr result = InvokeWithArgument(method, value, &exception);
    if (exception != nullptr)
    {
        LogScriptingException(exception, id, nullptr, true);
        return nullptr;
    }
    // The call may have destroyed this behaviour; its instance tells.
    if (result == nullptr || GetCachedPtrFromScriptingWrapper(instance) == nullptr)
        return nullptr;
    return TryCreateCoroutine(method, result);
}
