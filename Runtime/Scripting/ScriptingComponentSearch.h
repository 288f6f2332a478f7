// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The engine side of the component searches script code makes (GetComponent and its relatives, and the
// component fallback of Resources.Load): which components of a game object, its children or its parents match a
// managed System.Type, in which order.
#pragma once

#include "Runtime/Utilities/DynamicArray.h"
#include "Runtime/Utilities/ScriptingTypes.h"

class Component;
class GameObject;

struct ScriptingComponentSearch
{
    GameObject* gameObject = nullptr;  // where the search starts
    ScriptingObjectPtr type = nullptr; // the managed System.Type to look for
    bool recursive = false;            // also walk the children (the parents when `reverse` is set)
    bool single = false;               // stop at the first match
    bool includeInactive = false;      // do not skip objects that are not active in the hierarchy
    bool reverse = false;              // walk towards the parents instead of the children
};

/// Appends the matching components in search order (only the first when `single` is set). A null type gives
/// System.ArgumentException "Type cannot be null." in `error` (for the binding to raise after its clean-up) and
/// no matches; otherwise `error` is left null. Main thread.
void FindComponentsForScript(const ScriptingComponentSearch& search, dynamic_array<Component*>& matches,
                             ScriptingExceptionPtr* error);
