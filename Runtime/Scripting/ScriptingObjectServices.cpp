// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Scripting/ScriptingObjectServices.h"

#include "Runtime/BaseClasses/AwakeAfterLoadQueue.h"
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectDestruction.h"
#include "Runtime/ScriptComponents/ScriptBehaviour.h"
#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Transform/Transform.h"

namespace
{
// Carries out destruction and creation requests from script code on native objects. Script code
// can run in the middle of such a request, for instance in OnDisable or a constructor, and may
// destroy the very object being worked on. DestroyObjectFromScripting,
// CreateScriptableObjectWithType and ResetAndAwake therefore keep the InstanceID and look the
// object up again. Both creation paths start from NewScriptableObject and share ResetAndAwake;
// they differ in how the managed instance is tied to the native object.
void DisableBehaviours(const GameObject& gameObject)
{
    // The count is read again on each pass because SetEnabled may run script code that changes the
    // component list.
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        Component* component = gameObject.GetComponentAtIndex(i);
        if (component->Is<Behaviour>())
            static_cast<Behaviour*>(component)->SetEnabled(false);
    }
}

// Disables what would still get update messages this frame: the game object's behaviours and those of its
// direct children (deeper levels keep running until the destruction itself).
void DisableBehavioursBeforeDestruction(Object& object)
{
    if (object.Is<Behaviour>())
    {
        // A behaviour passed in by itself is disabled alone; the other components of its game
        // object keep running.
        static_cast<Behaviour&>(object).SetEnabled(false);
        return;
    }
    if (!object.Is<GameObject>())
        return;
    const GameObject& gameObject = static_cast<const GameObject&>(object);
    DisableBehaviours(gameObject);
    const Transform* transform = static_cast<const Transform*>(gameObject.FindComponentOfType(TypeOf<Transform>()));
    if (transform == nullptr)
        return;
    for (int32_t i = 0; i < transform->GetChildCount(); ++i)
        DisableBehaviours(transform->GetChild(i)->GetGameObject());
}

ScriptBehaviour* NewScriptableObject()
{
    return static_cast<ScriptBehaviour*>(
        Object::CreateByType(TypeOf<ScriptBehaviour>(), TypeOf<ScriptBehaviour>(), 0, kMemBaseObject, kCreateObjectDefault));
}

// What the engine does after creating an object from code: reset, then awake as made by code.
void ResetAndAwake(ScriptBehaviour& behaviour)
{
    // Taken first, because the pointer may no longer be valid after Reset or PostReset; the ID can
    // still tell whether the object exists.
    const InstanceID id = behaviour.GetInstanceID();
    behaviour.Reset();
    if (InstanceIDToObject(id) == nullptr)
        return;
    behaviour.PostReset();
    if (InstanceIDToObject(id) == nullptr)
        return;
    behaviour.AwakeAfterLoad(kAwakeModeCreatedOrCloned);
}
} // namespace

namespace Scripting
{
void DestroyObjectFromScripting(InstanceID instanceID, float delaySeconds)
{
    if (!IsApplicationPlaying())
    {
        KORVA_ERROR("Destroy may not be called from edit mode! Use DestroyImmediate instead.\nAlso think twice if you "
                    "really want to destroy something in edit mode. Since this will destroy objects permanently.");
        return;
    }
    Object* object = InstanceIDToObject(instanceID);
    if (object == nullptr)
        return;
    // A delay of 0 disables the behaviours now; a delay of 2.5 leaves them running in the
    // meantime.
    if (delaySeconds <= 0.0f)
        DisableBehavioursBeforeDestruction(*object);
    // Disabling ran script code (OnDisable), which may have destroyed the object already.
    object = InstanceIDToObject(instanceID);
    if (object != nullptr && CheckDestroyAllowed(object))
        DestroyObjectDelayed(object, delaySeconds);
}

bool DestroyObjectFromScriptingImmediate(Object* object, bool allowDestroyingAssets)
{
    (void)allowDestroyingAssets;
    // Unlike the delayed form, this one has no play-mode test and no disabling pass.
    if (object == nullptr || !CheckDestroyAllowed(object))
        return false;
    DestroyObjectWithRules(object, false);
    return true;
}

ScriptingObjectPtr CreateScriptableObjectWithType(ScriptingObjectPtr systemType, bool sendMessages)
{
    ScriptingClassPtr klass = systemType != nullptr ? ScriptingClassFromSystemType(systemType) : nullptr;
    // Checked before anything native is created, so a type without a class leaves no half-made
    // object behind.
    if (klass == nullptr)
        return nullptr;
    ScriptBehaviour* behaviour = NewScriptableObject();
    if (behaviour == nullptr)
        return nullptr;
    // Read before SetScriptClass runs the constructor; afterwards `behaviour` may dangle and could
    // not be asked for its ID.
    const InstanceID id = behaviour->GetInstanceID();
    behaviour->SetScriptClass(klass);
    // The constructor is script code: it may have destroyed the object.
    if (InstanceIDToObject(id) == nullptr)
        return nullptr;
    // Fetched before the messages are sent, because they may destroy the behaviour. The managed
    // object is returned in that case too.
    ScriptingObjectPtr instance = behaviour->GetInstance();
    if (sendMessages)
        ResetAndAwake(*behaviour);
    return instance;
}
} // namespace Scripting

void CreateNativeScriptableObject(ScriptingObjectPtr instance)
{
    // A cached pointer means the instance already has a native side; going on would create a
    // second one for it.
    if (instance == nullptr || GetCachedPtrFromScriptingWrapper(instance) != nullptr)
        return;
    ScriptingClassPtr klass = ScriptingObjectGetClass(instance);
    const char* nameSpace = ScriptingClassGetNamespace(klass);
    const char* className = ScriptingClassGetName(klass);
    nameSpace = nameSpace != nullptr ? nameSpace : "";
    className = className != nullptr ? className : "";
    // Class "Item" in namespace "Game" gives "Game.Item must be ... instead of new Item."; with an
    // empty namespace the dot is dropped as well.
    KORVA_LOG_MESSAGE(kLogModeAssert, 0,
                      "%s%s%s must be instantiated using the ScriptableObject.CreateInstance method instead of new %s.",
                      nameSpace, nameSpace[0] != '\0' ? "." : "", className, className);
    ScriptBehaviour* behaviour = NewScriptableObject();
    if (behaviour == nullptr)
        return;
    // The managed object exists already, so it is adopted here, where SetScriptClass would
    // construct another.
    behaviour->RebuildInstance(klass, instance, nullptr);
    ResetAndAwake(*behaviour);
}
