// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Export/ResourcesBindings.h"

#include "Runtime/Resources/BuiltinResourceManager.h"
#include "Runtime/Scripting/ResourceScripting.h"
#include "Runtime/Scripting/ScriptingBindingConventions.h"
#include "Runtime/Scripting/ScriptingBindings.h"
#include "Runtime/Scripting/ScriptingClassLookup.h"
#include "Runtime/Scripting/ScriptingWrapper.h"

// Finds resources for scripts, by path or by built-in name, and returns their managed wrappers.
// Both functions reject a null type before converting the string, and convert it in an inner scope
// so that it is released before the result is returned.
ScriptingObjectPtr Resources_Load(ScriptingStringPtr path, ScriptingObjectPtr systemTypeInstance)
{
    ScriptingCheckArgumentNotNull(systemTypeInstance, "systemTypeInstance");
    ScriptingExceptionPtr error = nullptr;
    ScriptingObjectPtr found = nullptr;
    {
        ScriptingStringArgument pathArgument(path);
        found = LoadResourceOfScriptType(pathArgument.ToCoreString().c_str(), systemTypeInstance, &error);
    }
    // The loader reports failure through `error` so that the exception is raised here, after
    // pathArgument has been destroyed.
    if (error != nullptr)
        ScriptingRaiseException(error);
    return found;
}

ScriptingObjectPtr Resources_GetBuiltinResource(ScriptingObjectPtr type, ScriptingStringPtr path)
{
    ScriptingCheckArgumentNotNull(type, "type");
    ScriptingObjectPtr wrapper = nullptr;
    {
        ScriptingStringArgument name(path);
        if (name.ToCoreString().empty())
            RaiseArgumentException("Invalid path");
        ScriptingClassPtr klass = ScriptingClassFromSystemType(type);
        // A script class without a native type skips the lookup and leaves the resource null.
        const Type* nativeType = GetNativeTypeForScriptingClass(klass);
        Object* resource =
            nativeType != nullptr ? GetBuiltinResourceManager().GetResource(nativeType, name.ToCoreString().c_str()) : nullptr;
        wrapper = GetOrCreateScriptingWrapper(resource);
        // The lookup matched only the native type, which may be broader than the class asked for,
        // so the wrapper's actual class is checked too. A mismatch gives null, not an exception.
        if (wrapper != nullptr && !ScriptingClassIsSubclassOf(ScriptingObjectGetClass(wrapper), klass))
            wrapper = nullptr;
    }
    return wrapper;
}

void RegisterResourcesBindings()
{
    RegisterBinding("KorvaEngine.Resources::Load", reinterpret_cast<const void*>(&Resources_Load));
    RegisterBinding("KorvaEngine.Resources::GetBuiltinResource", reinterpret_cast<const void*>(&Resources_GetBuiltinResource));
}
