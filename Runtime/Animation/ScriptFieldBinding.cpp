// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Animation/ScriptFieldBinding.h"

#include "Platform/Velmir/VelmirMetadata.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/ScriptComponents/ScriptAsset.h"
#include "Runtime/ScriptComponents/ScriptBehaviour.h"
#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Scripting/ScriptingClassLookup.h"
#include "Runtime/Scripting/ScriptingWrapper.h"
#include "Runtime/Transform/Transform.h"

// Ties a curve on a script to a live managed object. FindScriptBindingTarget turns a script asset
// into a component and its managed instance; the field lookups then take that instance's class and
// a field name and give back what kind of field it is or where it lies. The get and set functions
// work at the other end, on an address that must already point at a managed reference. Nothing is
// cached here, so each call asks the scripting runtime again.
Object* FindScriptBindingTarget(InstanceID script, Transform& target, ScriptingObjectPtr& instance)
{
    instance = nullptr;
    Object* object = InstanceIDToObject(script);
    if (object == nullptr || !object->GetType()->IsDerivedFrom(TypeOf<ScriptAsset>()))
        return nullptr;
    ScriptingClassPtr klass = static_cast<ScriptAsset*>(object)->GetClass();
    if (klass == nullptr)
        return nullptr;
    GameObject& gameObject = target.GetGameObject();
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        Component* component = gameObject.GetComponentAtIndex(i);
        if (component == nullptr || !component->GetType()->IsDerivedFrom(TypeOf<ScriptBehaviour>()))
            continue;
        ScriptingObjectPtr candidate = static_cast<ScriptBehaviour*>(component)->GetInstance();
        ScriptingClassPtr candidateClass = candidate != nullptr ? ScriptingObjectGetClass(candidate) : nullptr;
        // A script asset of a base class also matches: for asset class A, a behaviour of class B
        // deriving from A is accepted. The first match in component order wins, even when a later
        // component has exactly class A.
        if (candidateClass != nullptr && (candidateClass == klass || ScriptingClassIsSubclassOf(candidateClass, klass)))
        {
            instance = candidate;
            return component;
        }
    }
    return nullptr;
}

ScriptingClassPtr ScriptInstanceClass(ScriptingObjectPtr instance)
{
    return ScriptingObjectGetClass(instance);
}

int32_t ScriptInstanceSize(ScriptingObjectPtr instance)
{
    return static_cast<int32_t>(ScriptingClassGetInstanceSize(ScriptingObjectGetClass(instance)));
}

bool IsScriptEnumField(ScriptingClassPtr klass, const char* name, bool& exists)
{
    ScriptingFieldPtr field = ScriptingClassGetFieldFromName(klass, name);
    // Set apart from the result, so a caller can tell a field that is no enumeration (false,
    // exists true) from a missing one (false, exists false).
    exists = field != nullptr;
    ScriptingClassPtr fieldClass = field != nullptr ? ScriptingClassFromType(ScriptingFieldGetType(field)) : nullptr;
    return fieldClass != nullptr && ScriptingClassIsValueType(fieldClass) && ScriptingClassIsEnum(fieldClass);
}

bool FindScriptReferenceField(ScriptingClassPtr klass, const char* name, uint32_t& offset, const Type*& type)
{
    ScriptingFieldPtr field = ScriptingClassGetFieldFromName(klass, name);
    if (field == nullptr || ScriptingTypeGetTypeCode(ScriptingFieldGetType(field)) != kVelmirTypeClass)
        return false;
    const Type* native = GetNativeTypeForScriptingClass(ScriptingClassFromType(ScriptingFieldGetType(field)));
    const int32_t fieldOffset = ScriptingFieldGetOffset(field);
    // The sign is tested before the cast below, where -1 would turn into 4294967295. On every
    // false return offset and type keep the caller's values.
    if (native == nullptr || native == TypeOf<ScriptBehaviour>() || native == TypeOf<Object>() || fieldOffset < 0)
        return false;
    offset = static_cast<uint32_t>(fieldOffset);
    type = native;
    return true;
}

InstanceID GetScriptReferenceValue(const void* address)
{
    return GetInstanceIDFromScriptingWrapper(*static_cast<const ScriptingObjectPtr*>(address));
}

bool SetScriptReferenceValue(void* address, Object* object)
{
    ScriptingObjectPtr* stored = static_cast<ScriptingObjectPtr*>(address);
    ScriptingObjectPtr next = object != nullptr ? GetOrCreateScriptingWrapper(object) : nullptr;
    // Compared before the store, which overwrites the old reference. Null over null counts as no
    // change.
    const bool changed = *stored != next;
    *stored = next;
    return changed;
}
