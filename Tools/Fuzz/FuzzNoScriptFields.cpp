// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The scripting half of animation bindings for harnesses built without the scripting runtime: no script behaviour
// is ever found, so no script field is laid out or bound.
#include "Runtime/Animation/ScriptFieldBinding.h"

Object* FindScriptBindingTarget(InstanceID, Transform&, ScriptingObjectPtr& instance)
{
    instance = nullptr;
    return nullptr;
}

ScriptingClassPtr ScriptInstanceClass(ScriptingObjectPtr)
{
    return nullptr;
}

int32_t ScriptInstanceSize(ScriptingObjectPtr)
{
    return 0;
}

bool IsScriptEnumField(ScriptingClassPtr, const char*, bool& exists)
{
    exists = false;
    return false;
}

bool FindScriptReferenceField(ScriptingClassPtr, const char*, uint32_t&, const Type*&)
{
    return false;
}

InstanceID GetScriptReferenceValue(const void*)
{
    return kInstanceIDNone;
}

bool SetScriptReferenceValue(void*, Object*)
{
    return false;
}
