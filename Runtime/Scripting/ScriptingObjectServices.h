// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Engine services behind the object bindings: destroying an engine object from script code, at once or after
// a delay, and creating the native object of a scriptable object (a script behaviour without game object whose
// script instance is the managed object). Main thread only.
#pragma once

#include "Runtime/Utilities/InstanceID.h"
#include "Runtime/Utilities/ScriptingTypes.h"

class Object;

namespace Scripting
{
/// Schedules the object's destruction after `delaySeconds`. With a delay of 0 or less the behaviours that
/// would still run this frame are disabled at once: the object itself when it is a behaviour; for a game
/// object, its behaviours and those of its direct children. Outside play mode it only logs an error; an ID
/// without an object does nothing; an object the engine protects is refused (logged).
void DestroyObjectFromScripting(InstanceID instanceID, float delaySeconds);
/// Destroys the object now under the engine's rules; false when it is protected (logged) or null.
/// `allowDestroyingAssets` is accepted for the script signature and not consulted.
bool DestroyObjectFromScriptingImmediate(Object* object, bool allowDestroyingAssets);
/// A new scriptable object of the managed class of `systemType` (a System.Type): a registered native script
/// behaviour whose new script instance is returned. With `sendMessages` the object is reset and awoken (Reset,
/// PostReset, AwakeAfterLoad with mode 4). Null for a null type or a type without class.
ScriptingObjectPtr CreateScriptableObjectWithType(ScriptingObjectPtr systemType, bool sendMessages);
} // namespace Scripting

/// The native object of a scriptable object that script code constructed with `new`: logs (assert mode) that
/// CreateInstance is the way, then creates, registers, resets and awakes a script behaviour bound to the
/// instance. Nothing for null or for an instance that already has its native object.
void CreateNativeScriptableObject(ScriptingObjectPtr instance);
