// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Scripting/ResourceScripting.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Resources/ResourceManager.h"
#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Scripting/ScriptingWrapper.h"
#include "Runtime/Utilities/BasicString.h"

namespace
{
// The object's wrapper when its class is `klass` or derives from it; null otherwise.
ScriptingObjectPtr WrapperOfClass(Object* object, ScriptingClassPtr klass)
{
    ScriptingObjectPtr wrapper = GetOrCreateScriptingWrapper(object);
    if (wrapper == nullptr || !ScriptingClassIsSubclassOf(ScriptingObjectGetClass(wrapper), klass))
        return nullptr;
    return wrapper;
}
} // namespace

ScriptingObjectPtr LoadResourceOfScriptType(const char* path, ScriptingObjectPtr systemType, core::string* error)
{
    (void)error;
    ScriptingClassPtr klass = ScriptingClassFromSystemType(systemType);
    ResourceManager* resources = GetResourceManagerPtr();
    if (klass == nullptr || resources == nullptr)
        return nullptr;

    const ResourceManager::PathRange range = resources->GetPathRange(ToLower(core::string(path, kMemTempAlloc)));
    for (auto entry = range.first; entry != range.second; ++entry)
    {
        const InstanceID id = entry->second.GetInstanceID();
        Object* object = InstanceIDToObject(id);
        if (object == nullptr)
            continue;
        resources->PreloadDependencies(id);
        if (ScriptingObjectPtr wrapper = WrapperOfClass(object, klass))
            return wrapper;
        if (!object->Is<GameObject>())
            continue;
        const GameObject& gameObject = static_cast<const GameObject&>(*object);
        for (int i = 0; i < gameObject.GetComponentCount(); ++i)
            if (ScriptingObjectPtr wrapper = WrapperOfClass(gameObject.GetComponentAtIndex(i), klass))
                return wrapper;
    }
    return nullptr;
}
