// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Small services over game objects for scripts and other systems: an engine message to every active game object,
// the main camera, component lookups by class and script class and over children, descriptions of objects for
// messages and scripts, and hierarchy paths. Main thread only.
#pragma once

#include <cstdint>

#include "Runtime/Misc/GameObjectUtility/GameObjectScripting.h"
#include "Runtime/Utilities/DynamicArray.h"
#include "Runtime/Utilities/StringFwd.h"

class Component;
class GameObject;
class MessageDescriptor;
class Object;
struct MessageData;
struct Type;

/// Sends `message` to the components of every game object that is active in the hierarchy. The game objects are
/// taken before the first handler runs: ones created meanwhile are not reached, destroyed ones are skipped.
void SendMessageToAllActiveGameObjects(const MessageDescriptor& message, MessageData& data);
/// Appends the active tagged game objects whose tag is `tag`, in the order of the active list.
void FindGameObjectsWithTag(uint16_t tag, dynamic_array<GameObject*>& out);
/// The first enabled camera among the game objects tagged "MainCamera" (each one's first camera), or null. The
/// camera class lives in a later library: the result is its component.
Component* FindMainCamera();
/// The first component of class `type`; for the script component class, the first script component whose script
/// instance is of `scriptClass` or a subclass (null without a script class).
Component* GetComponentWithScriptClass(GameObject& gameObject, const Type* type, ScriptingClassPtr scriptClass);
/// Appends every component of class `type` (or a subclass) of the game object and of its children, depth first in
/// child order. Without `includeInactive` a game object that is not active in the hierarchy contributes nothing.
void GetComponentsInChildren(GameObject& gameObject, bool includeInactive, const Type* type, dynamic_array<Component*>& out);
/// "<name> (<type>)": the type is the script class's full name for a script component, else "KorvaEngine.<class>";
/// "null" for null. The text of scripts' ToString.
core::string DescribeObject(Object* object);
/// The names from the root down to the game object (of a component, its game object), joined by '/'; empty for
/// objects that are neither.
core::string GetHierarchyPath(Object* object);
/// Scene hierarchy path "<path>", or empty when the path is.
core::string GetSceneHierarchyPathMessage(Object* object);
