// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Test worlds add script components the way a loaded scene would have them: a script asset for the class, a
// script behaviour bound to it on the game object, awakened once. Main thread.
#pragma once

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/ScriptComponents/ScriptAsset.h"
#include "Runtime/ScriptComponents/ScriptBehaviour.h"

/// A script behaviour of `klass` (not null) added to `gameObject` and awakened; the world owns both.
inline ScriptBehaviour* AddAwakeScriptComponent(GameObject& gameObject, ScriptingClassPtr klass)
{
    ScriptAsset* script = CreateScriptAssetForClass(klass);
    ScriptBehaviour* behaviour = static_cast<ScriptBehaviour*>(
        Object::CreateByType(TypeOf<ScriptBehaviour>(), TypeOf<ScriptBehaviour>(), 0, kMemBaseObject, kCreateObjectDefault));
    gameObject.AddComponentNoAwake(behaviour);
    behaviour->SetScript(script->GetInstanceID());
    behaviour->AwakeAfterLoad(0);
    return behaviour;
}
