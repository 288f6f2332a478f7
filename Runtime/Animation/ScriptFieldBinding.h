// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The scripting half of animation bindings: which script behaviour a curve on a script drives, what the managed
// fields of its class are, and the references stored in them. The binding cache and the property layouts reach
// the scripting runtime only through these functions.
//
// Threads: main thread. Nothing is owned.
#pragma once

#include <cstdint>

#include "Runtime/Utilities/InstanceID.h"
#include "Runtime/Utilities/ScriptingTypes.h"

class Object;
class Transform;
struct Type;

/// The first script behaviour on `target`'s game object whose managed instance is of the class of the script asset
/// `script` or derives from it, with that instance; null (and a null instance) when there is none.
Object* FindScriptBindingTarget(InstanceID script, Transform& target, ScriptingObjectPtr& instance);
/// The managed class and instance size (header included) of an instance.
ScriptingClassPtr ScriptInstanceClass(ScriptingObjectPtr instance);
int32_t ScriptInstanceSize(ScriptingObjectPtr instance);
/// Whether the class has a field of that name whose type is an enumeration; `exists` tells whether the field exists.
bool IsScriptEnumField(ScriptingClassPtr klass, const char* name, bool& exists);
/// The managed offset and native type of a field holding a reference to an engine object of a concrete type (not a
/// script behaviour, not the Object base); false when the field is absent or holds anything else.
bool FindScriptReferenceField(ScriptingClassPtr klass, const char* name, uint32_t& offset, const Type*& type);
/// The instance ID of the object behind the managed reference at `address` (0 for none).
InstanceID GetScriptReferenceValue(const void* address);
/// Stores `object`'s managed wrapper (null for none) at `address`; true when the stored reference changed.
bool SetScriptReferenceValue(void* address, Object* object);
