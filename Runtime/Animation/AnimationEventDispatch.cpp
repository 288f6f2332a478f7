// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Animation/AnimationEventDispatch.h"

#include <cstring>

#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ScriptingObjectHandle.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/ScriptComponents/ModuleScriptingClasses.h"
#include "Runtime/ScriptComponents/ScriptBehaviour.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Scripting/ScriptingCall.h"
#include "Runtime/Scripting/ScriptingClassLookup.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingWrapper.h"
#include "Runtime/Threads/Thread.h"

namespace
{
// Delivers one animation event to the script behaviours on a component's game object by calling
// the function the event names. FireAnimationEvent collects the behaviours' instance IDs, then
// each one still found looks up the function, gets at most one argument converted from the event,
// and is invoked under callback restrictions. The receiver class feeds this path from the clip
// event walk, holding its component by instance ID. A function that takes the event itself gets a
// managed object whose fields are written as raw bytes at fixed offsets, so that layout must match
// the managed class.
constexpr uint32_t kEventDispatchRestrictions = 1;

// Stored as a raw 32-bit value in the managed event, so renumbering changes what managed code
// reads.
enum EventSenderKind : int32_t
{
    kEventSenderNone = 0,
    kEventSenderLegacyState = 1,
    kEventSenderAnimatorClip = 2,
};

// A null on either side gives false, so an object whose native type has no registered class
// matches no parameter.
bool EventDispatchIsClassOrSubclass(ScriptingClassPtr klass, ScriptingClassPtr parent)
{
    return klass != nullptr && parent != nullptr && (klass == parent || ScriptingClassIsSubclassOf(klass, parent));
}

// The managed class of an engine object: the script's class for a script behaviour, else the class registered for
// its native type.
ScriptingClassPtr EventDispatchManagedClassOf(Object& object)
{
    if (object.GetType()->IsDerivedFrom(TypeOf<ScriptBehaviour>()))
        return static_cast<ScriptBehaviour&>(object).GetClass();
    return GetScriptingClassForNativeType(object.GetType());
}

ScriptingObjectPtr EventDispatchNewManagedEvent(const AnimationEvent& event, const AnimationEventSender& sender)
{
    AnimationScriptingClasses* classes = GetAnimationScriptingClassesPtr();
    ScriptingClassPtr klass = classes != nullptr ? classes->animationEvent : nullptr;
    // FillManagedEvent writes a fixed-size block after the object header; a smaller class would
    // let it write past the instance. The null returned here still reaches the method as its
    // argument.
    if (klass == nullptr || ScriptingClassGetInstanceSize(klass) < kScriptingObjectHeaderSize + kManagedAnimationEventBlockSize)
        return nullptr;
    ScriptingObjectPtr managed = ScriptingInstantiateObject(klass);
    if (managed != nullptr)
        FillManagedEvent(event, sender, reinterpret_cast<uint8_t*>(managed) + kScriptingObjectHeaderSize);
    return managed;
}

// Adds the one argument the method takes; false when its parameter is none the events can give.
bool EventDispatchAddArgument(ScriptingCall& call, ScriptingMethodPtr method, const AnimationEvent& event,
                              const AnimationEventSender& sender)
{
    // Reads parameter 0 without checking the count, so the caller must have established that there
    // is exactly one.
    ScriptingClassPtr parameter = ScriptingClassFromType(ScriptingMethodGetParameterType(method, 0));
    if (parameter == nullptr)
        return false;
    const CommonScriptingClasses& common = GetCommonScriptingClasses();
    if (parameter == common.single)
    {
        call.AddFloat(event.floatParameter);
        return true;
    }
    if (parameter == common.int32)
    {
        call.AddInt(event.intParameter);
        return true;
    }
    if (parameter == common.string)
    {
        call.AddString(event.data.c_str());
        return true;
    }
    AnimationScriptingClasses* animation = GetAnimationScriptingClassesPtr();
    if (animation != nullptr && animation->animationEvent != nullptr && parameter == animation->animationEvent)
    {
        call.AddObject(EventDispatchNewManagedEvent(event, sender));
        return true;
    }
    if (EventDispatchIsClassOrSubclass(parameter, GetCoreScriptingClasses().object))
    {
        // An empty or unresolved reference is passed as null to any parameter class in the object
        // hierarchy, so the function still runs. A live object of an unrelated class falls through
        // to the final false, and the caller logs the error instead of calling.
        Object* referenced = event.objectReferenceParameter;
        if (referenced == nullptr)
        {
            call.AddObject(nullptr);
            return true;
        }
        if (EventDispatchIsClassOrSubclass(EventDispatchManagedClassOf(*referenced), parameter))
        {
            call.AddObject(GetOrCreateScriptingWrapper(referenced));
            return true;
        }
    }
    if (ScriptingClassIsEnum(parameter))
    {
        call.AddEnum(event.intParameter);
        return true;
    }
    return false;
}

// Calls the event's function on one behaviour; nothing when the behaviour lacks the function or an instance.
void EventDispatchToBehaviour(ScriptBehaviour& behaviour, const AnimationEvent& event, const AnimationEventSender& sender)
{
    ScriptingObjectPtr instance = behaviour.GetInstance();
    ScriptingMethodPtr method = instance != nullptr ? behaviour.FindMethod(event.functionName.c_str()) : nullptr;
    if (method == nullptr)
        return;
    // Copied before the invocation because the exception path needs it after the script may have
    // destroyed the behaviour.
    const InstanceID id = behaviour.GetInstanceID();
    ScriptingCall call(instance, method);
    // The exception is caught through Invoke's out parameter and logged below with the behaviour
    // as context; logging in the call too would report it twice.
    call.SetLogExceptions(false);
    call.SetLogContext(id);
    const int count = ScriptingMethodGetParameterCount(method);
    // The order of the tests matters: two parameters fail before any argument is added, zero skip
    // the conversion, and one calls only if the conversion succeeds.
    if (count > 1 || (count == 1 && !EventDispatchAddArgument(call, method, event, sender)))
    {
        KORVA_ERROR_OBJECT(
            id,
            "Failed to call AnimationEvent %s of class %s.\nThe function must have either 0 or 1 parameters and the "
            "parameter can only be: string, float, int, enum, Object and AnimationEvent.",
            event.functionName.c_str(), behaviour.GetScriptClassName().c_str());
        return;
    }
    const uint32_t previous = SetCallbackRestrictions(kEventDispatchRestrictions);
    ScriptingExceptionPtr exception = nullptr;
    ScriptingObjectPtr result = call.Invoke(&exception);
    // Restored before the exception check so that both exits leave the caller's restrictions in
    // place, including when one dispatch runs inside another.
    SetCallbackRestrictions(previous);
    if (exception != nullptr)
    {
        LogScriptingException(exception, id, nullptr, true);
        return;
    }
    // The call may have destroyed the behaviour; its instance tells.
    if (result != nullptr && GetCachedPtrFromScriptingWrapper(instance) != nullptr)
        behaviour.TryCreateCoroutine(method, result);
}
} // namespace

void FillManagedEvent(const AnimationEvent& event, const AnimationEventSender& sender, uint8_t* block)
{
    std::memset(block, 0, kManagedAnimationEventBlockSize);
    // Copies as many bytes as the argument's type has, so changing the type of a value passed here
    // changes the layout.
    auto put = [block](size_t offset, const auto& value) { std::memcpy(block + offset, &value, sizeof(value)); };
    put(0, event.time);
    put(8, ScriptingStringNew(event.functionName.c_str()));
    put(16, ScriptingStringNew(event.data.c_str()));
    Object* referenced = event.objectReferenceParameter;
    put(24, referenced != nullptr ? GetOrCreateScriptingWrapper(referenced) : ScriptingObjectPtr{nullptr});
    put(32, event.floatParameter);
    put(36, event.intParameter);
    put(40, event.messageOptions);
    // A legacy state wins when both senders are set, though the clip fields are still filled. The
    // explicit int32_t makes the write at 44 end at 48, where the state pointer begins.
    const int32_t kind = sender.legacyState != nullptr ? kEventSenderLegacyState
                         : sender.clipInfo != nullptr  ? kEventSenderAnimatorClip
                                                       : kEventSenderNone;
    put(44, kind);
    put(48, sender.legacyState);
    // The state info has room for 36 bytes, from 56 up to the clip's instance ID at 92. Without a
    // sender part, its bytes stay zero from the memset.
    if (sender.stateInfo != nullptr)
        std::memcpy(block + 56, sender.stateInfo, kAnimationEventStateInfoSize);
    if (sender.clipInfo != nullptr)
    {
        put(92, sender.clipInfo->clipInstanceID);
        put(96, sender.clipInfo->weight);
    }
}

// True means the game object was active and its behaviours were walked, even if none has the
// function or a call failed.
bool FireAnimationEvent(const AnimationEvent& event, Component& component, const AnimationEventSender& sender)
{
    KORVA_ASSERT_MAIN_THREAD();
    GameObject* gameObject = component.GetGameObjectPtr();
    if (gameObject == nullptr || !gameObject->IsActiveInHierarchy())
        return false;
    // Calls may add or remove components: walk by instance IDs collected first.
    dynamic_array<InstanceID> behaviours(kMemTempAlloc);
    for (int i = 0; i < gameObject->GetComponentCount(); ++i)
    {
        Component* each = gameObject->GetComponentAtIndex(i);
        if (each != nullptr && each->GetType()->IsDerivedFrom(TypeOf<ScriptBehaviour>()))
            behaviours.push_back(each->GetInstanceID());
    }
    // A behaviour destroyed by an earlier call is no longer found and is skipped; one added during
    // the walk does not get this event.
    for (InstanceID id : behaviours)
        if (Object* behaviour = FindObjectInInstanceIDMap(id))
            EventDispatchToBehaviour(static_cast<ScriptBehaviour&>(*behaviour), event, sender);
    return true;
}

ScriptAnimationEventReceiver::ScriptAnimationEventReceiver(Component& component, const AnimationEventSender& sender)
    : m_Component(component.GetInstanceID()), m_Sender(sender)
{
}

// Looks the component up again for each event: if the first of two events in a step destroys it,
// the second is dropped.
void ScriptAnimationEventReceiver::DispatchAnimationEvent(const AnimationEvent& event, const ClipEventRecord&)
{
    if (Object* component = FindObjectInInstanceIDMap(m_Component))
        FireAnimationEvent(event, static_cast<Component&>(*component), m_Sender);
}
