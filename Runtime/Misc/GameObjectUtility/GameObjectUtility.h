// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Adding components and creating game objects: the rules that keep a game object's set of components consistent
// (required companions, conflicts, uniqueness, abstract classes, script checks), the order in which companions
// are added, and the order in which a new component is set up and announced:
//
//   attach (first awake, mode 8 or 0) or take the transform's place -> Reset -> PostReset
//   -> "OnDidAddComponent" to the game object's components -> AwakeAfterLoad(4)
//
// Refusals are written into a caller-supplied error string (null: no text); the by-name and script entry points
// log them. Main thread only.
#pragma once

#include <cstdint>

#include "Runtime/Misc/GameObjectUtility/GameObjectScripting.h"
#include "Runtime/Utilities/DynamicArray.h"
#include "Runtime/Utilities/StringFwd.h"

class Component;
class GameObject;
struct Type;

// A component the rules plan to add: a native class, or the script component class with its script class.
struct PlannedComponent
{
    const Type* type;
    ScriptingClassPtr scriptClass;
};
using PlannedComponentList = dynamic_array<PlannedComponent>;

/// Adds the class of that name ("KorvaEngine." prefix allowed) or the script class of that name, with its
/// requirements. Null, with the reason in `error`, when no such component class exists or a rule refuses.
Component* AddComponentByName(GameObject& gameObject, const char* className, core::string* error);
/// Checks the rules, then adds the requirements of `type` that the game object lacks (requirements first) and
/// `type` itself. Returns the component of `type`; null when a rule refuses or the last addition failed.
Component* AddComponentWithRequirements(GameObject& gameObject, const Type* type, ScriptingClassPtr scriptClass,
                                        core::string* error);
/// The rules. Appends to `considered` every class looked at (a class before its requirements) and to `toAdd` the
/// classes to add (requirements before the class that needs them). False at the first refusal.
bool CanAddComponent(GameObject& gameObject, const Type* type, ScriptingClassPtr scriptClass, PlannedComponentList* toAdd,
                     PlannedComponentList* considered, core::string* error);
/// Creates and attaches one component without the rules, except that a second Transform is refused; a class of
/// the Transform family takes the place of an existing transform. For a script component the script is attached
/// by `script`, else by `scriptClass`. Null when refused or when the component did not survive its set-up.
Component* AddComponent(GameObject& gameObject, const Type* type, ScriptingClassPtr scriptClass, ScriptAsset* script,
                        core::string* error);
/// A new registered component of `type`; null, with the reason in `error`, when the class cannot make one.
Component* CreateComponentFromType(const Type* type, core::string* error);
/// Create, append, Reset, PostReset, AwakeAfterLoad(4): no rules and no message. For repairs of loaded data.
Component* AddComponentUnchecked(GameObject& gameObject, const Type* type);
/// AddComponentByName for each name of the null-terminated list; each failure is logged as an error.
void AddComponentsByName(GameObject& gameObject, const char* firstComponent, ...) __attribute__((sentinel));

/// A registered, reset, named game object, awakened with mode 4 and active, with the named components.
GameObject* CreateGameObjectWithComponents(const core::string& name, const char* firstComponent, ...) __attribute__((sentinel));
/// As CreateGameObjectWithComponents, with hide flags, activated only when asked.
GameObject* CreateGameObject(const core::string& name, bool activate, uint32_t hideFlags, const char* firstComponent, ...)
    __attribute__((sentinel));
/// The game object of a script's constructor: the name given, or "New Game Object" for null, with a Transform.
GameObject* CreateGameObjectFromScript(const char* name);
/// The add-component call of scripts with a managed System.Type: the new component's managed wrapper, or null
/// (the reason is logged with the game object as context).
ScriptingObjectPtr AddComponentFromScript(GameObject& gameObject, ScriptingObjectPtr systemType);

/// True when the scripting layer's class check accepts the script; otherwise false with the reason in `error`
/// (a null script could not be found). Needs the scripting layer's implementation.
bool CheckScriptCanBeAdded(ScriptAsset* script, core::string* error);
