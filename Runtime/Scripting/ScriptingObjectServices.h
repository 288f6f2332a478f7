// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Engine services behind the object bindings: destroying an engine object from script code, at once or after
// a delay. Main thread only.
#pragma once

#include "Runtime/BaseClasses/InstanceID.h"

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
} // namespace Scripting
