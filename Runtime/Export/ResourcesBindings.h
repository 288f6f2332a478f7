// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The native side of KorvaEngine.Resources: loading resources by path and built-in resources by name.
#pragma once

#include "Runtime/Utilities/ScriptingTypes.h"

/// "KorvaEngine.Resources::Load": the first resource under the path whose managed class (or whose game
/// object's component) is of the type; raises System.ArgumentNullException "systemTypeInstance" for a null type.
ScriptingObjectPtr Resources_Load(ScriptingStringPtr path, ScriptingObjectPtr systemTypeInstance);
/// "KorvaEngine.Resources::GetBuiltinResource": the built-in resource of the type's native class and that name,
/// returned only when its managed class is of the type; raises System.ArgumentNullException "type" for a null
/// type and System.ArgumentException "Invalid path" for an empty name.
ScriptingObjectPtr Resources_GetBuiltinResource(ScriptingObjectPtr type, ScriptingStringPtr path);

/// Registers the bindings above under their names. Part of RegisterAllBindings.
void RegisterResourcesBindings();
