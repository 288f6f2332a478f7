// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Export/ScriptBehaviourBindings.h"

#include <cstring>

#include "Runtime/BaseClasses/DelayedCallManager.h"
#include "Runtime/BaseClasses/GameManagerTable.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/ScriptComponents/Coroutine.h"
#include "Runtime/ScriptComponents/ScriptBehaviour.h"
#include "Runtime/ScriptComponents/ScriptMessages.h"
#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Scripting/ScriptingBindingConventions.h"
#include "Runtime/Scripting/ScriptingBindings.h"
#include "Runtime/Scripting/ScriptingObjectServices.h"
#include "Runtime/Scripting/ScriptingWrapper.h"

namespace
{
// Invokes run in the fixed-step and the frame passes.
constexpr int32_t kInvokeMode = kRunFixedFrameRate | kRunDynamicFrameRate;

// The delayed-call manager when it exists (it is gone during the last steps of shutdown).
DelayedCallManager* FindDelayedCallManager()
{
    return static_cast<DelayedCallManager*>(GetManagerFromTable(kManagerDelayedCall));
}

// Gives each invoke its own heap copy of the name, terminator included: "Fire" takes 5 bytes. The
// copy is needed because the script bindings pass the characters of a temporary string that is
// gone by the time the call is due.
char* CopyName(const char* name)
{
    const size_t length = std::strlen(name);
    char* copy = static_cast<char*>(KORVA_MALLOC(kMemString, length + 1));
    std::memcpy(copy, name, length + 1);
    return copy;
}

// Cleanup callback for the copies made by CopyName. It must use the same memory label, kMemString,
// as the allocation. The void* parameter lets its address be handed to CallDelayed.
void FreeName(void* name)
{
    KORVA_FREE(kMemString, name);
}

// Runs when an invoke is due; userData is the name copied by CopyName. Its address is also the key
// that marks a delayed call as an invoke: InvokeDelayed schedules with it, and the cancel and
// query functions search with it, so all of them must keep passing this same function.
bool RunInvoke(Object* object, void* userData)
{
    // The cast needs no type check because InvokeDelayed, the one place that schedules this
    // callback, takes a ScriptBehaviour and passes that object's instance ID.
    ScriptBehaviour& behaviour = static_cast<ScriptBehaviour&>(*object);
    if (!behaviour.IsInstanceAlive())
        return true;
    // The method is looked up when the call is due, not when it is scheduled. A misspelt name is
    // therefore accepted by InvokeDelayed and then does nothing here, without a message.
    ScriptingMethodPtr method = FindScriptMethodCached(behaviour.GetClass(), static_cast<const char*>(userData));
    // An invoke has no arguments to give, so a method that declares parameters is skipped rather
    // than called with missing values.
    if (method != nullptr && ScriptingMethodGetParameterCount(method) == 0)
        behaviour.InvokeMethodOrCoroutine(method, nullptr);
    return true;
}

// Compares the text and not the pointers: every invoke holds its own copy, so equal names sit at
// different addresses. The match is case-sensitive, so "fire" does not find "Fire".
bool NameMatches(void* userData, void* argument)
{
    return std::strcmp(static_cast<const char*>(userData), static_cast<const char*>(argument)) == 0;
}

// Shared entry step of the bindings whose self is a ScriptBehaviour. The static_cast at the end
// relies on the type check before it, so a native object of another class raises an argument
// exception in the script instead of being used as a behaviour.
ScriptBehaviour& SelfScriptBehaviour(ScriptingObjectPtr self)
{
    Object& object = ScriptingGetSelfObject(self);
    if (!object.Is<ScriptBehaviour>())
        RaiseArgumentException("The object is not a ScriptBehaviour.");
    return static_cast<ScriptBehaviour&>(object);
}

// --- bindings ----------------------------------------------------------------------------------------------------

void ScriptBehaviour_InvokeDelayed(ScriptingObjectPtr self, ScriptingStringPtr methodName, float time, float repeatRate)
{
    // Self is resolved before the name is converted, so a bad self raises before anything has been
    // scheduled.
    ScriptBehaviour& behaviour = SelfScriptBehaviour(self);
    ScriptingStringArgument name(methodName);
    InvokeDelayed(behaviour, name.ToCoreString().c_str(), time, repeatRate);
}

void ScriptBehaviour_CancelInvoke(ScriptingObjectPtr self, ScriptingStringPtr methodName)
{
    ScriptBehaviour& behaviour = SelfScriptBehaviour(self);
    // The null test comes after self is resolved, so a bad self still raises even when there is no
    // name to cancel.
    if (methodName == nullptr)
        return;
    ScriptingStringArgument name(methodName);
    CancelInvoke(behaviour, name.ToCoreString().c_str());
}

void ScriptBehaviour_CancelInvokeAll(ScriptingObjectPtr self)
{
    CancelInvokeAll(SelfScriptBehaviour(self));
}

bool ScriptBehaviour_IsInvoking(ScriptingObjectPtr self, ScriptingStringPtr methodName)
{
    ScriptBehaviour& behaviour = SelfScriptBehaviour(self);
    if (methodName == nullptr)
        return false;
    ScriptingStringArgument name(methodName);
    return IsInvoking(behaviour, name.ToCoreString().c_str());
}

bool ScriptBehaviour_IsInvokingAll(ScriptingObjectPtr self)
{
    return IsInvokingAll(SelfScriptBehaviour(self));
}

bool ScriptBehaviour_IsObjectScriptBehaviour(ScriptingObjectPtr object)
{
    // Here the object is an ordinary argument and not a self, so the question goes through
    // ScriptingGetObjectArgument and a null native object gives false. The null test must stay
    // first, since the two tests after it dereference the pointer.
    Object* native = ScriptingGetObjectArgument(object);
    return native != nullptr && native->GetInstanceID() != kInstanceIDNone && native->Is<ScriptBehaviour>();
}

ScriptingObjectPtr ScriptBehaviour_StartCoroutineManaged(ScriptingObjectPtr self, ScriptingStringPtr methodName,
                                                         ScriptingObjectPtr value)
{
    ScriptBehaviour& behaviour = SelfScriptBehaviour(self);
    ScriptingStringArgument name(methodName);
    // The converted name is a temporary that lives until the end of this statement, which covers
    // the whole StartCoroutineManaged call. Splitting the statement and keeping only the c_str()
    // pointer would leave it dangling.
    return WrapCoroutine(behaviour.StartCoroutineManaged(name.ToCoreString().c_str(), value));
}

ScriptingObjectPtr ScriptBehaviour_StartCoroutineManaged2(ScriptingObjectPtr self, ScriptingObjectPtr enumerator)
{
    return WrapCoroutine(SelfScriptBehaviour(self).StartCoroutineManaged2(enumerator));
}

void ScriptBehaviour_StopCoroutineManaged(ScriptingObjectPtr self, ScriptingObjectPtr routine)
{
    ScriptBehaviour& behaviour = SelfScriptBehaviour(self);
    // Script code holds a managed handle, so it is turned back into the native coroutine before
    // the behaviour is asked to stop it.
    behaviour.StopCoroutineManaged(GetCoroutineFromHandle(routine));
}

void ScriptBehaviour_StopCoroutineFromEnumeratorManaged(ScriptingObjectPtr self, ScriptingObjectPtr enumerator)
{
    SelfScriptBehaviour(self).StopCoroutineFromEnumeratorManaged(enumerator);
}

void ScriptBehaviour_StopCoroutine(ScriptingObjectPtr self, ScriptingStringPtr methodName)
{
    ScriptBehaviour& behaviour = SelfScriptBehaviour(self);
    if (methodName == nullptr)
        return;
    ScriptingStringArgument name(methodName);
    behaviour.StopCoroutine(name.ToCoreString().c_str());
}

void ScriptBehaviour_StopAllCoroutines(ScriptingObjectPtr self)
{
    SelfScriptBehaviour(self).StopAllCoroutines();
}

bool ScriptBehaviour_get_useGUILayout(ScriptingObjectPtr self)
{
    return SelfScriptBehaviour(self).GetUseGUILayout();
}

void ScriptBehaviour_set_useGUILayout(ScriptingObjectPtr self, bool value)
{
    SelfScriptBehaviour(self).SetUseGUILayout(value);
}

ScriptingStringPtr ScriptBehaviour_GetScriptClassName(ScriptingObjectPtr self)
{
    return ScriptingStringNew(SelfScriptBehaviour(self).GetScriptClassName().c_str());
}

// Takes the native record itself, not a managed self, so none of the self checks used by the other
// bindings apply here.
void Coroutine_ReleaseCoroutine(void* record)
{
    Coroutine::CleanupCoroutine(static_cast<Coroutine*>(record));
}

void ScriptableObject_CreateScriptableObject(ScriptingObjectPtr self)
{
    CreateNativeScriptableObject(self);
}

ScriptingObjectPtr ScriptableObject_CreateScriptableObjectInstanceFromType(ScriptingObjectPtr type)
{
    return Scripting::CreateScriptableObjectWithType(type, true);
}

bool GameObject_SendMessage(ScriptingObjectPtr self, ScriptingStringPtr methodName, ScriptingObjectPtr value, int32_t options)
{
    (void)options; // the options have no effect
    // Self is a GameObject here, so SelfScriptBehaviour is not used. The value object is passed on
    // as it came and the result of the send goes straight back to the script.
    GameObject& gameObject = ScriptingGetSelf<GameObject>(self);
    ScriptingStringArgument name(methodName);
    return SendScriptingMessage(gameObject, name.ToCoreString().c_str(), value);
}
} // namespace

// Hands a name copy and RunInvoke to the delayed-call manager. The call is tied to the behaviour's
// instance ID rather than to its address. Without a manager the request is dropped silently,
// before anything is allocated.
void InvokeDelayed(ScriptBehaviour& behaviour, const char* methodName, float time, float repeatRate)
{
    DelayedCallManager* calls = FindDelayedCallManager();
    if (calls == nullptr)
        return;
    // A null name becomes an empty one, because both CopyName and the error message below need a
    // real string.
    const char* name = methodName != nullptr ? methodName : "";
    char* copy = CopyName(name);
    // Ownership of the copy depends on the result. When the call is accepted, the manager holds
    // the copy and frees it through FreeName; when it is refused, the copy still belongs to this
    // function.
    if (!calls->CallDelayed(&RunInvoke, behaviour.GetInstanceID(), copy, &FreeName, kInvokeMode, time, repeatRate))
    {
        // The refused call did not take the copy, so it is released here. The message below prints
        // the caller's name and not the copy, which no longer exists at that point.
        FreeName(copy);
        KORVA_ERROR_OBJECT(behaviour.GetInstanceID(),
                           "Invoke of '%s' is refused: its time (%g) and repeat rate (%g) must be finite numbers.", name,
                           static_cast<double>(time), static_cast<double>(repeatRate));
    }
}

void CancelInvoke(ScriptBehaviour& behaviour, const char* methodName)
{
    DelayedCallManager* calls = FindDelayedCallManager();
    // A null name cancels nothing; removing every invoke is the job of CancelInvokeAll. The
    // const_cast only satisfies the void* parameter, since NameMatches reads the name and does not
    // write to it.
    if (methodName != nullptr && calls != nullptr)
        calls->CancelCallDelayed(behaviour.GetInstanceID(), &RunInvoke, &NameMatches, const_cast<char*>(methodName));
}

void CancelInvokeAll(ScriptBehaviour& behaviour)
{
    // Passing no matcher leaves out the name test, so the search rests on the instance ID and
    // RunInvoke alone. RunInvoke is still passed to limit the removal to invokes.
    if (DelayedCallManager* calls = FindDelayedCallManager())
        calls->CancelCallDelayed(behaviour.GetInstanceID(), &RunInvoke, nullptr, nullptr);
}

bool IsInvoking(ScriptBehaviour& behaviour, const char* methodName)
{
    DelayedCallManager* calls = FindDelayedCallManager();
    // The tests run left to right, so HasDelayedCall is reached only with a name and a manager;
    // otherwise the answer is false.
    return methodName != nullptr && calls != nullptr &&
           calls->HasDelayedCall(behaviour.GetInstanceID(), &RunInvoke, &NameMatches, const_cast<char*>(methodName));
}

bool IsInvokingAll(ScriptBehaviour& behaviour)
{
    DelayedCallManager* calls = FindDelayedCallManager();
    return calls != nullptr && calls->HasDelayedCall(behaviour.GetInstanceID(), &RunInvoke, nullptr, nullptr);
}

void RegisterScriptBehaviourBindings()
{
    // Pairs a managed method's full name with an untyped function address. The cast drops the
    // signature, so the compiler cannot notice a mismatch: a change to a binding's parameters or
    // return type must be matched in the managed declaration.
    struct Entry
    {
        const char* name;
        const void* function;
    };
    // The names must match the managed methods exactly, and some differ from the native function
    // names: ScriptBehaviour_CancelInvokeAll is registered as Internal_CancelInvokeAll, and
    // ScriptBehaviour_IsInvokingAll as Internal_IsInvokingAll.
    const Entry entries[] = {
        {"KorvaEngine.ScriptBehaviour::InvokeDelayed", reinterpret_cast<const void*>(&ScriptBehaviour_InvokeDelayed)},
        {"KorvaEngine.ScriptBehaviour::CancelInvoke", reinterpret_cast<const void*>(&ScriptBehaviour_CancelInvoke)},
        {"KorvaEngine.ScriptBehaviour::Internal_CancelInvokeAll",
         reinterpret_cast<const void*>(&ScriptBehaviour_CancelInvokeAll)},
        {"KorvaEngine.ScriptBehaviour::IsInvoking", reinterpret_cast<const void*>(&ScriptBehaviour_IsInvoking)},
        {"KorvaEngine.ScriptBehaviour::Internal_IsInvokingAll", reinterpret_cast<const void*>(&ScriptBehaviour_IsInvokingAll)},
        {"KorvaEngine.ScriptBehaviour::IsObjectScriptBehaviour",
         reinterpret_cast<const void*>(&ScriptBehaviour_IsObjectScriptBehaviour)},
        {"KorvaEngine.ScriptBehaviour::StartCoroutineManaged",
         reinterpret_cast<const void*>(&ScriptBehaviour_StartCoroutineManaged)},
        {"KorvaEngine.ScriptBehaviour::StartCoroutineManaged2",
         reinterpret_cast<const void*>(&ScriptBehaviour_StartCoroutineManaged2)},
        {"KorvaEngine.ScriptBehaviour::StopCoroutineManaged",
         reinterpret_cast<const void*>(&ScriptBehaviour_StopCoroutineManaged)},
        {"KorvaEngine.ScriptBehaviour::StopCoroutineFromEnumeratorManaged",
         reinterpret_cast<const void*>(&ScriptBehaviour_StopCoroutineFromEnumeratorManaged)},
        {"KorvaEngine.ScriptBehaviour::StopCoroutine", reinterpret_cast<const void*>(&ScriptBehaviour_StopCoroutine)},
        {"KorvaEngine.ScriptBehaviour::StopAllCoroutines", reinterpret_cast<const void*>(&ScriptBehaviour_StopAllCoroutines)},
        {"KorvaEngine.ScriptBehaviour::get_useGUILayout", reinterpret_cast<const void*>(&ScriptBehaviour_get_useGUILayout)},
        {"KorvaEngine.ScriptBehaviour::set_useGUILayout", reinterpret_cast<const void*>(&ScriptBehaviour_set_useGUILayout)},
        {"KorvaEngine.ScriptBehaviour::GetScriptClassName", reinterpret_cast<const void*>(&ScriptBehaviour_GetScriptClassName)},
        {"KorvaEngine.Coroutine::ReleaseCoroutine", reinterpret_cast<const void*>(&Coroutine_ReleaseCoroutine)},
        {"KorvaEngine.ScriptableObject::CreateScriptableObject",
         reinterpret_cast<const void*>(&ScriptableObject_CreateScriptableObject)},
        {"KorvaEngine.ScriptableObject::CreateScriptableObjectInstanceFromType",
         reinterpret_cast<const void*>(&ScriptableObject_CreateScriptableObjectInstanceFromType)},
        {"KorvaEngine.GameObject::SendMessage", reinterpret_cast<const void*>(&GameObject_SendMessage)},
    };
    for (const Entry& entry : entries)
        RegisterBinding(entry.name, entry.function);
}
