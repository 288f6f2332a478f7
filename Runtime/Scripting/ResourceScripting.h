// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Loading a resource by path for script code ("KorvaEngine.Resources::Load"). Main thread.
#pragma once

#include "Runtime/Utilities/ScriptingTypes.h"

/// The managed object of the first resource stored under `path` (backslashes read as "/", compared in lower
/// case; null reads as "") whose wrapper is of the class of `systemType` or derives from it; a game object stored
/// there also offers its components. The objects a found resource depends on are loaded with it. Null when
/// nothing matches, without a resource manager or for a null type. A failed component search ends the lookup
/// with its exception in `error` (for the binding to raise); otherwise `error` is set to null.
ScriptingObjectPtr LoadResourceOfScriptType(const char* path, ScriptingObjectPtr systemType, ScriptingExceptionPtr* error);
