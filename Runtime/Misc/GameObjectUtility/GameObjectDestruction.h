// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Removing and destroying components, game objects with their whole hierarchy, and other objects, refusing what
// would break an activation pass, a destruction already under way, a dependency between components, or a callback
// during which immediate destruction is not allowed. Main thread only.
//
// A component's end: Deactivate(1) when its game object is active, OnGameObjectDestroying, removal from the list
// with "OnDidRemoveComponent" to the others, deletion. A game object's end: deactivation (kind 2), destruction
// state with OnGameObjectDestroying on every component, detachment from the parent, then the whole subtree's
// game objects and components are deleted in batches (children before parents, components before their game
// object).
#pragma once

#include "Runtime/Utilities/StringFwd.h"

class Component;
class GameObject;
class Object;

/// True when the component may leave its game object; false with the reason in `error` (null: no text) for a
/// Transform, or while another component requires it and it is the only one of its kind. False without text for a
/// component its game object does not list.
bool CanRemoveComponent(Component& component, core::string* error);
/// Destroys `object` now, with every rule: a component leaves its game object, a game object takes its hierarchy
/// along, any other object is deleted. A refusal is logged as an error and leaves the object untouched. Null does
/// nothing. With `skipDependencyCheck` the requirements of the other components are not consulted.
void DestroyObjectWithRules(Object* object, bool skipDependencyCheck);
/// Deactivates the game object and destroys it, its children and all their components in batches. Refused as a
/// whole, with the log "Cannot destroy GameObject while it is being activated or deactivated.", when any game
/// object of the subtree is in an activation pass.
void DestroyGameObjectHierarchy(GameObject& gameObject);
/// The protection test of script destruction: an object with hide flag 64 is refused (logged).
bool CheckDestroyAllowed(Object* object);
/// Schedules DestroyObjectWithRules(object, false) after `delaySeconds` on both clocks; it also runs when the
/// delayed calls are cleared, and is dropped when the object is gone by then.
void DestroyObjectDelayed(Object* object, float delaySeconds);
