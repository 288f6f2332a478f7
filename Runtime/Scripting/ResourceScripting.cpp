// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Scripting/ResourceScripting.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Resources/ResourceManager.h"
#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Scripting/ScriptingComponentSearch.h"
#include "Runtime/Scripting/ScriptingWrapper.h"
#include "Runtime/Serialize/Persistent/PathNamePersistentManager.h"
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

// True when the object of `id` is live or a loaded file stores it; nothing is loaded.
bool IsInMemoryOrLoadable(InstanceID id)
{
    if (FindObjectInInstanceIDMap(id) != nullptr)
        return true;
    PathNamePersistentManager* manager = GetPersistentManager();
    return manager != nullptr && manager->GetSerializedTypeOfInstanceID(id) != nullptr;
}
} // namespace

ScriptingObjectPtr LoadResourceOfScriptType(const char* path, ScriptingObjectPtr systemType, ScriptingExceptionPtr* error)
{
    *error = nullptr;
    ScriptingClassPtr klass = ScriptingClassFromSystemType(systemType);
    ResourceManager* resources = GetResourceManagerPtr();
    if (klass == nullptr || resources == nullptr)
        return nullptr;

    // Resource paths are stored with forward slashes, in lower case.
    core::string key(path != nullptr ? path : "", kMemTempAlloc);
    for (char& c : key)
        if (c == '\\')
            c = '/';
    key = ToLower(key);
    const ResourceManager::PathRange range = resources->GetPathRange(key);
    for (auto entry = range.first; entry != range.second; ++entry)
    {
        const InstanceID id = entry->second.GetInstanceID();
        if (!IsInMemoryOrLoadable(id))
            continue;
        // The dependencies (script assets first) are loaded before the object itself: a prefab's script components
        // are read with their scripts in memory, so they get their classes and managed fields.
        resources->PreloadDependencies(id);
        Object* object = InstanceIDToObject(id);
        if (object == nullptr)
            continue;
        if (ScriptingObjectPtr wrapper = WrapperOfClass(object, klass))
            return wrapper;
        if (!object->Is<GameObject>())
            continue;
        ScriptingComponentSearch search;
        search.gameObject = static_cast<GameObject*>(object);
        search.type = systemType;
        search.single = true;
        search.includeInactive = true;
        dynamic_array<Component*> found(kMemTempAlloc);
        FindComponentsForScript(search, found, error);
        if (*error != nullptr)
            return nullptr;
        if (!found.empty())
            return GetOrCreateScriptingWrapper(found[0]);
    }
    return nullptr;
}
