// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Messages to scripts by name (KorvaEngine.GameObject::SendMessage) and the by-name method lookup behind them.
// Engine messages go through ScriptBehaviour::HandleMessage instead and never look a method up by name.
//
// The lookup cache maps {class, XXH32 of the name} to the found method (null for a miss) and keeps the name
// with the entry, so two names whose hashes collide never share a method: a different name is a miss that
// replaces the entry. It is emptied whenever the scripting domain becomes ready (the engine callback
// scriptingDomainReady), so a class set-up never sees methods of an earlier one. Main thread, not locked.
#pragma once

#include "Runtime/Utilities/ScriptingTypes.h"

class GameObject;

/// Delivers `name` with at most one argument (`value`, a managed object or null) to every script behaviour of
/// the game object that has a method of that name; true when at least one method was called. False for a game
/// object that is not active in the hierarchy.
bool SendScriptingMessage(GameObject& gameObject, const char* name, ScriptingObjectPtr value);
/// An instance method of that name on the class or one of its bases, through the lookup cache.
ScriptingMethodPtr FindScriptMethodCached(ScriptingClassPtr klass, const char* name);

/// Creates the lookup cache and registers its emptying callback; the script behaviour's class start-up.
void InitializeScriptMethodLookupCache();
/// Unregisters the callback and frees the cache.
void CleanupScriptMethodLookupCache();
/// Empties the cache.
void ClearScriptMethodLookupCache();
