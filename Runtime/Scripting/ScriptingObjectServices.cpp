// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Scripting/ScriptingObjectServices.h"

#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectDestruction.h"
#include "Runtime/Transform/Transform.h"

namespace
{
void DisableBehaviours(const GameObject& gameObject)
{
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
    if (object == nullptr || !CheckDestroyAllowed(object))
        return false;
    DestroyObjectWithRules(object, false);
    return true;
}
} // namespace Scripting
