// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Loading a resource by path for script code ("KorvaEngine.Resources::Load"). Main thread.
#pragma once

#include "Runtime/Scripting/ScriptingTypes.h"
#include "Runtime/Utilities/StringFwd.h"

/// The managed object of the first resource stored under `path` (compared in lower case) whose wrapper is of
/// the class of `systemType` or derives from it; a game object stored there also offers its components. The
/// objects a found resource depends on are loaded with it. Null when nothing matches, without a resource
/// manager or for a null type. `error` (may be null) is left unchanged.
ScriptingObjectPtr LoadResourceOfScriptType(const char* path, ScriptingObjectPtr systemType, core::string* error);
